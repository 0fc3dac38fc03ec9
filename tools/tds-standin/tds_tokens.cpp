// Token layouts of TDS 7.4 answers.
#include "tools/tds-standin/tds_tokens.h"

namespace zuna::standin {

namespace {

// In TDS the first byte of a token says how the rest is laid out, so each writer below puts its
// code out before anything else.
constexpr std::uint8_t kTokenEnvChange = 0xe3;
constexpr std::uint8_t kTokenError = 0xaa;
constexpr std::uint8_t kTokenInfo = 0xab;
constexpr std::uint8_t kTokenLoginAck = 0xad;
constexpr std::uint8_t kTokenReturnStatus = 0x79;

} // namespace

void writeEnvChangeText(TdsWriter &out, EnvChange type, std::string_view newValue, std::string_view oldValue)
{
    out.u8(kTokenEnvChange);
    // The length counts the bytes after the field itself and is unknown until the texts are
    // written, so its place is remembered, a zero holds it and patchLength16 fills it in last.
    const std::size_t length = out.size();
    out.u16(0);
    out.u8(static_cast<std::uint8_t>(type));
    out.bVarchar(newValue);
    out.bVarchar(oldValue);
    out.patchLength16(length);
}

void writeEnvChangeBytes(TdsWriter &out, EnvChange type, std::string_view newValue, std::string_view oldValue)
{
    out.u8(kTokenEnvChange);
    const std::size_t length = out.size();
    out.u16(0);
    out.u8(static_cast<std::uint8_t>(type));
    // Binary values carry a one-byte count of bytes, so neither value may exceed 255 bytes.
    out.u8(static_cast<std::uint8_t>(newValue.size()));
    out.raw(newValue);
    out.u8(static_cast<std::uint8_t>(oldValue.size()));
    out.raw(oldValue);
    out.patchLength16(length);
}

void writeMessage(TdsWriter &out, long number, int severity, int state, std::string_view text)
{
    // Severity 10 still goes out as INFO and 11 as ERROR; both share the layout below.
    out.u8(severity > 10 ? kTokenError : kTokenInfo);
    const std::size_t length = out.size();
    out.u16(0);
    out.u32(static_cast<std::uint32_t>(number));
    out.u8(static_cast<std::uint8_t>(state));
    out.u8(static_cast<std::uint8_t>(severity));
    out.usVarchar(text);
    out.bVarchar(kServerName);
    out.bVarchar(""); // procedure
    out.u32(1);       // line
    out.patchLength16(length);
}

void writeLoginAck(TdsWriter &out, int major, int minor, int build)
{
    out.u8(kTokenLoginAck);
    const std::size_t length = out.size();
    out.u16(0);
    out.u8(1); // SQL interface
    // The explicit size keeps the zero bytes, at the first of which a plain literal would end.
    out.raw(std::string_view("\x74\x00\x00\x04", 4)); // TDS 7.4
    out.bVarchar("Microsoft SQL Server");
    out.u8(static_cast<std::uint8_t>(major));
    out.u8(static_cast<std::uint8_t>(minor));
    // The build goes high byte first: 2000 is 0x07d0 and travels as 07 d0.
    out.u8(static_cast<std::uint8_t>(build >> 8));
    out.u8(static_cast<std::uint8_t>(build & 0xff));
    out.patchLength16(length);
}

// DONE has a fixed size and so no length field; a client heeds the row count only when status has
// kCount.
void writeDone(TdsWriter &out, std::uint16_t status, std::uint16_t command, std::uint64_t rows, DoneToken token)
{
    out.u8(static_cast<std::uint8_t>(token));
    out.u16(status);
    out.u16(command);
    out.u64(rows);
}

void writeReturnStatus(TdsWriter &out, std::int32_t status)
{
    out.u8(kTokenReturnStatus);
    out.u32(static_cast<std::uint32_t>(status));
}

} // namespace zuna::standin
