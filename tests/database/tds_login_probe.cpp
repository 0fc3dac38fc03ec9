// A TDS listener that records LOGIN7 packets.
#include "tests/database/tds_login_probe.h"

#include "database/odbc/odbc_text.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <utility>

namespace zuna::test {

namespace {

// Plays just enough of a TDS server on loopback to obtain a client's LOGIN7 message. A background
// thread takes one connection at a time: it reads the pre-login, replies, reads the login, decodes
// it and closes the socket. Decoded logins collect in a list that the thread and takeLogins share
// under a mutex. The listening socket is stored before the thread starts and closed after it has
// joined, so the thread reads it without a lock.
constexpr unsigned char kPreLogin = 0x12;
constexpr unsigned char kLogin7 = 0x10;
constexpr unsigned char kTabularResult = 0x04;
constexpr unsigned char kEndOfMessage = 0x01;
constexpr std::size_t kHeaderSize = 8;

// A single recv may deliver only part of the request, so this loops until size bytes are in; a
// closed connection (0) fails like an error.
bool readExactly(int fd, unsigned char *into, std::size_t size)
{
    while (size > 0) {
        const ssize_t got = recv(fd, into, size, 0);
        if (got <= 0)
            return false;
        into += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

// One message of the given type, its packets joined; nothing on any other type or a
// broken connection.
std::optional<std::vector<unsigned char>> readMessage(int fd, unsigned char type)
{
    std::vector<unsigned char> body;
    for (;;) {
        std::array<unsigned char, kHeaderSize> header{};
        if (!readExactly(fd, header.data(), header.size()) || header[0] != type)
            return std::nullopt;
        // The length is big-endian and includes the header: 0x00 0x1A is 26, which leaves 18 bytes
        // of body. A value below 8 would make the subtraction further down wrap around.
        const std::size_t length = (std::size_t{header[2]} << 8) | header[3];
        if (length < kHeaderSize)
            return std::nullopt;
        const std::size_t start = body.size();
        body.resize(start + length - kHeaderSize);
        if (!readExactly(fd, body.data() + start, length - kHeaderSize))
            return std::nullopt;
        if (header[1] & kEndOfMessage)
            return body;
    }
}

// Pre-login answer: a server version and "encryption not supported".
bool sendPreLoginAnswer(int fd)
{
    // Option offsets count from the end of the 8-byte header. The option table takes 5 + 5 + 1 =
    // 11 bytes, so the version starts at 11 and the encryption byte at 11 + 6 = 17, 18 bytes in
    // all.
    static constexpr unsigned char kAnswer[] = {
        kTabularResult, kEndOfMessage, 0x00, 8 + 18, 0x00, 0x00, 0x01, 0x00,
        0x00, 0x00, 11, 0x00, 6, // VERSION at 11, 6 bytes
        0x01, 0x00, 17, 0x00, 1, // ENCRYPTION at 17, 1 byte
        0xFF,
        15, 0, 0x07, 0xD0, 0, 0, // 15.0.2000
        0x02,                    // not supported
    };
    return send(fd, kAnswer, sizeof kAnswer, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof kAnswer);
}

std::uint16_t littleEndian16(const std::vector<unsigned char> &body, std::size_t at)
{
    return static_cast<std::uint16_t>(body[at] | (body[at + 1] << 8));
}

// A UTF-16 field given by its offset/length pair at pairAt; the password is scrambled by
// the protocol (nibbles swapped, then XOR 0xA5).
std::optional<std::string> field(const std::vector<unsigned char> &body, std::size_t pairAt, bool scrambled)
{
    const std::size_t offset = littleEndian16(body, pairAt);
    // The length counts UTF-16 units, hence the doubling to bytes.
    const std::size_t bytes = std::size_t{littleEndian16(body, pairAt + 2)} * 2;
    if (offset + bytes > body.size())
        return std::nullopt;
    std::u16string text;
    for (std::size_t i = offset; i < offset + bytes; i += 2) {
        unsigned char low = body[i];
        unsigned char high = body[i + 1];
        // Undoes the scrambling in reverse order, XOR before the swap: 'a' (0x61) arrives as 0xB3,
        // XOR gives 0x16 and the swap 0x61.
        if (scrambled) {
            low ^= 0xA5;
            high ^= 0xA5;
            low = static_cast<unsigned char>((low >> 4) | (low << 4));
            high = static_cast<unsigned char>((high >> 4) | (high << 4));
        }
        text += static_cast<char16_t>(low | (high << 8));
    }
    return utf16ToUtf8(text);
}

} // namespace

std::optional<TdsLogin> decodeLogin7(const std::vector<unsigned char> &body)
{
    // With this minimum, the offset/length pairs read below, the last ending at byte 72, lie
    // inside the body.
    constexpr std::size_t kFixedPart = 94;
    if (body.size() < kFixedPart)
        return std::nullopt;
    auto user = field(body, 40, false);
    auto password = field(body, 44, true);
    auto appName = field(body, 48, false);
    auto serverName = field(body, 52, false);
    auto database = field(body, 68, false);
    if (!user || !password || !appName || !serverName || !database)
        return std::nullopt;
    return TdsLogin{*user, *password, *appName, *serverName, *database};
}

TdsLoginProbe::TdsLoginProbe()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, so the system picks a free one; getsockname then reads it back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || listen(fd, 8) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        if (fd >= 0)
            close(fd);
        return;
    }
    m_listener = fd;
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { serve(); });
}

TdsLoginProbe::~TdsLoginProbe()
{
    if (m_listener < 0)
        return;
    shutdown(m_listener, SHUT_RDWR); // wakes the blocked accept
    m_thread.join();
    close(m_listener);
}

std::vector<TdsLogin> TdsLoginProbe::takeLogins()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_logins, {});
}

void TdsLoginProbe::serve()
{
    for (;;) {
        const int client = accept(m_listener, nullptr, nullptr);
        if (client < 0)
            return;
        answer(client);
        close(client);
    }
}

void TdsLoginProbe::answer(int client)
{
    if (!readMessage(client, kPreLogin) || !sendPreLoginAnswer(client))
        return;
    const auto body = readMessage(client, kLogin7);
    if (!body)
        return;
    // A malformed login is dropped without a record.
    if (auto login = decodeLogin7(*body)) {
        std::lock_guard lock(m_mutex);
        m_logins.push_back(std::move(*login));
    }
}

} // namespace zuna::test
