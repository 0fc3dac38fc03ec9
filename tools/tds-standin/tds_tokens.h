// The tokens of the server's answers: environment changes, messages, login acknowledgement,
// done.
#pragma once

#include "tools/tds-standin/tds_buffer.h"

#include <cstdint>
#include <string_view>

namespace zuna::standin {

enum class EnvChange : std::uint8_t {
    Database = 1,
    Language = 2,
    PacketSize = 4,
    Collation = 7,
    BeginTransaction = 8,
    CommitTransaction = 9,
    RollbackTransaction = 10,
};

namespace done {
inline constexpr std::uint16_t kMore = 0x0001;
inline constexpr std::uint16_t kError = 0x0002;
inline constexpr std::uint16_t kInTransaction = 0x0004;
inline constexpr std::uint16_t kCount = 0x0010;
inline constexpr std::uint16_t kAttention = 0x0020;
inline constexpr std::uint16_t kServerError = 0x0100;
} // namespace done

// The command codes of DONE tokens.
inline constexpr std::uint16_t kCmdSelect = 0x00c1;
inline constexpr std::uint16_t kCmdOther = 0x0000;

// Czech_CI_AS: LCID 0x0405, case-insensitive, kana- and width-insensitive (code page 1250).
inline constexpr std::string_view kServerCollation{"\x05\x04\xd0\x00\x00", 5};
inline constexpr std::string_view kServerName = "STANDIN";

void writeEnvChangeText(TdsWriter &out, EnvChange type, std::string_view newValue, std::string_view oldValue);
void writeEnvChangeBytes(TdsWriter &out, EnvChange type, std::string_view newValue, std::string_view oldValue);
// An ERROR token (severity above 10) or an INFO token.
void writeMessage(TdsWriter &out, long number, int severity, int state, std::string_view text);
void writeLoginAck(TdsWriter &out, int major, int minor, int build);
enum class DoneToken : std::uint8_t { Done = 0xfd, DoneProc = 0xfe, DoneInProc = 0xff };
void writeDone(TdsWriter &out, std::uint16_t status, std::uint16_t command, std::uint64_t rows,
               DoneToken token = DoneToken::Done);
// The return status of a procedure (RETURNSTATUS).
void writeReturnStatus(TdsWriter &out, std::int32_t status);

} // namespace zuna::standin
