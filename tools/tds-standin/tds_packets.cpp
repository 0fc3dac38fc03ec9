// TDS packet framing on a blocking socket.
#include "tools/tds-standin/tds_packets.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

namespace zuna::standin {

namespace {

constexpr std::size_t kHeaderBytes = 8;
constexpr std::uint8_t kEndOfMessage = 0x01;
// Far above any request of the tests (a 10 MB script is 20 MB of UTF-16).
constexpr std::size_t kMaxMessageBytes = 256u * 1024 * 1024;

} // namespace

// recv may deliver less than asked for, so it is repeated until n bytes are in. A closed
// connection and an error both give false; a call interrupted by a signal is tried again. With n
// at 0 it succeeds without touching the socket.
bool TdsPackets::readExactly(char *into, std::size_t n)
{
    while (n > 0) {
        const ssize_t got = recv(m_fd, into, n, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        into += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

// Joins the payloads of successive packets until one carries the end mark. A connection lost
// midway gives nullopt, and the part already read is discarded.
std::optional<TdsMessage> TdsPackets::read()
{
    TdsMessage message;
    for (;;) {
        char header[kHeaderBytes];
        if (!readExactly(header, kHeaderBytes))
            return std::nullopt;
        const std::size_t length =
            (static_cast<std::uint8_t>(header[2]) << 8) | static_cast<std::uint8_t>(header[3]);
        // The length in the header includes the header's own 8 bytes. A smaller value would make
        // the subtraction below wrap, and the size limit is tested before memory is set aside for
        // the packet.
        if (length < kHeaderBytes || message.payload.size() + length > kMaxMessageBytes)
            return std::nullopt;
        // Set anew by each packet, so a message of several packets ends up with the type of its
        // last one.
        message.type = static_cast<std::uint8_t>(header[0]);
        const std::size_t start = message.payload.size();
        message.payload.resize(start + length - kHeaderBytes);
        if (!readExactly(message.payload.data() + start, length - kHeaderBytes))
            return std::nullopt;
        // Only this one bit is tested, so other status bits do not matter.
        if (static_cast<std::uint8_t>(header[1]) & kEndOfMessage)
            return message;
    }
}

bool TdsPackets::waitReadable(std::chrono::milliseconds wait) const
{
    pollfd fd{m_fd, POLLIN, 0};
    const int ready = poll(&fd, 1, static_cast<int>(wait.count()));
    // A closed connection counts as readable too, and the next read then reports it. A timeout and
    // a failed poll both give false.
    return ready > 0;
}

bool TdsPackets::writeAll(std::string_view bytes)
{
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
        // SIGPIPE could end the process. A partial send is normal, and the loop goes on with the
        // rest.
        const ssize_t sent = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// Splits the payload into packets and hands them to writeAll in one go. With a packet size of
// 4096, 10000 bytes become packets of 4096, 4096 and 1832 bytes, headers included.
bool TdsPackets::send(std::string_view payload)
{
    // The packet size must be larger than the 8-byte header, or there would be no room for data
    // and the count below would divide by zero.
    const std::size_t room = m_packetSize - kHeaderBytes;
    std::string packets;
    packets.reserve(payload.size() + (payload.size() / room + 1) * kHeaderBytes);
    // The body runs at least once, so an empty payload still sends one bare header with the end
    // mark, which the client needs to see the message finished.
    do {
        const std::size_t n = std::min(room, payload.size());
        const std::size_t length = n + kHeaderBytes;
        packets.push_back(static_cast<char>(PacketType::TabularResult));
        // Compared before the prefix is removed, while payload still holds this packet's part. A
        // payload that fills a packet exactly is therefore marked as the last, with no empty
        // packet after it.
        packets.push_back(static_cast<char>(n == payload.size() ? kEndOfMessage : 0));
        packets.push_back(static_cast<char>(length >> 8));
        packets.push_back(static_cast<char>(length & 0xff));
        packets.push_back(static_cast<char>(m_spid >> 8));
        packets.push_back(static_cast<char>(m_spid & 0xff));
        // The counter runs on across messages, and the cast keeps its low byte.
        packets.push_back(static_cast<char>(m_packetId++));
        packets.push_back(0);
        packets.append(payload.substr(0, n));
        payload.remove_prefix(n);
    } while (!payload.empty());
    return writeAll(packets);
}

} // namespace zuna::standin
