// A TDS listener on 127.0.0.1 that answers the pre-login and records what a LOGIN7 packet
// carries, so tests see exactly what the real driver sends for a connection string.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zuna::test {

// The fields of one LOGIN7 packet, as UTF-8.
struct TdsLogin {
    std::string user;
    std::string password;
    std::string appName;
    std::string serverName;
    std::string database;
};

// Accepts connections until destroyed. Each one gets a pre-login answer without encryption;
// its LOGIN7 is recorded and the connection closed, so the driver's connect fails at once.
class TdsLoginProbe {
  public:
    TdsLoginProbe();
    ~TdsLoginProbe();
    TdsLoginProbe(const TdsLoginProbe &) = delete;
    TdsLoginProbe &operator=(const TdsLoginProbe &) = delete;

    bool listening() const { return m_listener >= 0; }
    int port() const { return m_port; }
    // Logins received so far, oldest first; taking them clears the list.
    std::vector<TdsLogin> takeLogins();

  private:
    void serve();
    void answer(int client);

    int m_listener = -1;
    int m_port = 0;
    std::mutex m_mutex;
    std::vector<TdsLogin> m_logins;
    std::thread m_thread;
};

// Decodes the body of a LOGIN7 message (after the packet headers); nothing when malformed.
std::optional<TdsLogin> decodeLogin7(const std::vector<unsigned char> &body);

} // namespace zuna::test
