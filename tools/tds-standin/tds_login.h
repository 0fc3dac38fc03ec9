// The pre-login exchange and the LOGIN7 request.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zuna::standin {

struct Login7 {
    std::uint32_t tdsVersion = 0;
    std::uint32_t packetSize = 0;
    std::string host;
    std::string user;
    std::string password;
    std::string app;
    std::string server;
    std::string language;
    std::string database;
};

// The server's pre-login answer: its version, and no encryption.
std::string preLoginAnswer(int major, int minor, int build);
// nullopt when the packet is not a well-formed LOGIN7.
std::optional<Login7> parseLogin7(std::string_view payload);

} // namespace zuna::standin
