// TDS packets over one socket: whole messages in, messages split to the packet size out.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zuna::standin {

enum class PacketType : std::uint8_t {
    SqlBatch = 0x01,
    Rpc = 0x03,
    TabularResult = 0x04,
    Attention = 0x06,
    TransactionManager = 0x0e,
    Login7 = 0x10,
    PreLogin = 0x12,
};

struct TdsMessage {
    std::uint8_t type = 0;
    std::string payload; // the packets' data joined, without headers
};

class TdsPackets {
  public:
    TdsPackets(int fd, std::uint16_t spid) : m_fd(fd), m_spid(spid) {}

    // The next whole message; nullopt when the peer has gone or sent nonsense.
    std::optional<TdsMessage> read();
    // Whether a packet arrives within the wait (or the peer closes).
    bool waitReadable(std::chrono::milliseconds wait) const;
    // Sends payload as tabular-result packets; false when the peer has gone.
    bool send(std::string_view payload);
    void setPacketSize(std::uint32_t size) { m_packetSize = size; }
    std::uint32_t packetSize() const { return m_packetSize; }

  private:
    bool readExactly(char *into, std::size_t n);
    bool writeAll(std::string_view bytes);

    int m_fd;
    std::uint16_t m_spid;
    std::uint32_t m_packetSize = 4096;
    std::uint8_t m_packetId = 1;
};

} // namespace zuna::standin
