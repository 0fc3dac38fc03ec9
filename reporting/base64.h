// Base64 with the standard alphabet and padding.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zuna::reporting {

// bytes as base64; with lineLength > 0 a CR LF goes between lines of that many characters
// (none after the last).
std::string base64Encode(std::string_view bytes, std::size_t lineLength = 0);

} // namespace zuna::reporting
