// Byte writing and reading of TDS messages.
#include "tools/tds-standin/tds_buffer.h"

#include "database/odbc/odbc_text.h"

namespace zuna::standin {

// Low byte first: 0x1234 is written as 34 12. The wider writers build on this one and put their
// low half first as well.
void TdsWriter::u16(std::uint16_t v)
{
    u8(static_cast<std::uint8_t>(v));
    u8(static_cast<std::uint8_t>(v >> 8));
}

// High byte first, for the fields that break the little-endian rule, such as the offsets and
// lengths of the pre-login answer.
void TdsWriter::u16be(std::uint16_t v)
{
    u8(static_cast<std::uint8_t>(v >> 8));
    u8(static_cast<std::uint8_t>(v));
}

void TdsWriter::u32(std::uint32_t v)
{
    u16(static_cast<std::uint16_t>(v));
    u16(static_cast<std::uint16_t>(v >> 16));
}

void TdsWriter::u64(std::uint64_t v)
{
    u32(static_cast<std::uint32_t>(v));
    u32(static_cast<std::uint32_t>(v >> 32));
}

void TdsWriter::ucs2(std::string_view utf8)
{
    m_bytes += utf8ToUcs2Bytes(utf8);
}

void TdsWriter::bVarchar(std::string_view utf8)
{
    const std::string bytes = utf8ToUcs2Bytes(utf8);
    // The count is in UTF-16 units, not UTF-8 bytes, and a character outside the basic plane
    // counts as two. One byte holds it, so the text may have at most 255 units.
    u8(static_cast<std::uint8_t>(bytes.size() / 2));
    m_bytes += bytes;
}

void TdsWriter::usVarchar(std::string_view utf8)
{
    const std::string bytes = utf8ToUcs2Bytes(utf8);
    u16(static_cast<std::uint16_t>(bytes.size() / 2));
    m_bytes += bytes;
}

// The two bytes at pos must already have been written as a placeholder. They are not counted: with
// pos 10 and 20 bytes in all, the length is 8.
void TdsWriter::patchLength16(std::size_t pos)
{
    const std::size_t length = m_bytes.size() - pos - 2;
    m_bytes[pos] = static_cast<char>(length & 0xff);
    m_bytes[pos + 1] = static_cast<char>((length >> 8) & 0xff);
}

// The base of all the other reads. A read that asks for too much fails without moving the
// position, and the view returned points into the caller's message, which must outlive it.
std::optional<std::string_view> TdsReader::raw(std::size_t n)
{
    if (remaining() < n)
        return std::nullopt;
    const std::string_view part = m_bytes.substr(m_pos, n);
    m_pos += n;
    return part;
}

std::optional<std::uint8_t> TdsReader::u8()
{
    const auto b = raw(1);
    if (!b)
        return std::nullopt;
    return static_cast<std::uint8_t>((*b)[0]);
}

std::optional<std::uint16_t> TdsReader::u16()
{
    const auto b = raw(2);
    if (!b)
        return std::nullopt;
    // The casts to an unsigned byte come first because char may be signed: 0xff would otherwise
    // widen to -1 and fill the high byte with ones.
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>((*b)[0]) |
                                      (static_cast<std::uint8_t>((*b)[1]) << 8));
}

// Built from two halves, so with three bytes left the low half has been consumed by the time the
// read fails.
std::optional<std::uint32_t> TdsReader::u32()
{
    const auto low = u16();
    const auto high = u16();
    if (!low || !high)
        return std::nullopt;
    return static_cast<std::uint32_t>(*low) | (static_cast<std::uint32_t>(*high) << 16);
}

std::optional<std::string> TdsReader::ucs2(std::size_t chars)
{
    const auto b = raw(chars * 2);
    if (!b)
        return std::nullopt;
    return ucs2BytesToUtf8(*b);
}

std::optional<std::string> TdsReader::bVarchar()
{
    const auto chars = u8();
    if (!chars)
        return std::nullopt;
    return ucs2(*chars);
}

bool TdsReader::skipAllHeaders()
{
    const auto total = u32();
    // The total includes its own four bytes: a total of 22 skips 18 more. A value below 4 is
    // refused, since the subtraction would wrap to a huge number.
    return total && *total >= 4 && skip(*total - 4);
}

std::string utf8ToUcs2Bytes(std::string_view utf8)
{
    const std::u16string wide = utf8ToUtf16(utf8);
    std::string bytes;
    bytes.reserve(wide.size() * 2);
    for (char16_t c : wide) {
        bytes.push_back(static_cast<char>(c & 0xff));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

std::string ucs2BytesToUtf8(std::string_view bytes)
{
    // Whole pairs only: a single byte left over at the end is dropped.
    std::u16string wide(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < wide.size(); ++i)
        wide[i] = static_cast<char16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                        (static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8));
    return utf16ToUtf8(wide);
}

} // namespace zuna::standin
