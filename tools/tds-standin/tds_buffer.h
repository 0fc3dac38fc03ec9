// Byte writing and bounds-checked reading of TDS messages (little-endian unless named).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zuna::standin {

class TdsWriter {
  public:
    void u8(std::uint8_t v) { m_bytes.push_back(static_cast<char>(v)); }
    void u16(std::uint16_t v);
    void u16be(std::uint16_t v);
    void u32(std::uint32_t v);
    void u64(std::uint64_t v);
    void raw(std::string_view bytes) { m_bytes.append(bytes); }
    // UTF-8 text as UTF-16LE, without a length.
    void ucs2(std::string_view utf8);
    // Length in characters (one byte), then the text.
    void bVarchar(std::string_view utf8);
    // Length in characters (two bytes), then the text.
    void usVarchar(std::string_view utf8);
    // Writes a two-byte length at pos: the bytes written after it.
    void patchLength16(std::size_t pos);

    std::size_t size() const { return m_bytes.size(); }
    const std::string &bytes() const { return m_bytes; }
    std::string take() { return std::move(m_bytes); }

  private:
    std::string m_bytes;
};

class TdsReader {
  public:
    explicit TdsReader(std::string_view bytes) : m_bytes(bytes) {}

    std::optional<std::uint8_t> u8();
    std::optional<std::uint16_t> u16();
    std::optional<std::uint32_t> u32();
    std::optional<std::string_view> raw(std::size_t n);
    // n UTF-16LE characters as UTF-8.
    std::optional<std::string> ucs2(std::size_t chars);
    std::optional<std::string> bVarchar();
    bool skip(std::size_t n) { return raw(n).has_value(); }
    // Skips the ALL_HEADERS block that starts requests of TDS 7.2 and later.
    bool skipAllHeaders();

    std::size_t position() const { return m_pos; }
    std::size_t remaining() const { return m_bytes.size() - m_pos; }

  private:
    std::string_view m_bytes;
    std::size_t m_pos = 0;
};

// UTF-16LE bytes of UTF-8 text, and back.
std::string utf8ToUcs2Bytes(std::string_view utf8);
std::string ucs2BytesToUtf8(std::string_view bytes);

} // namespace zuna::standin
