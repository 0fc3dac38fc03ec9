// Pre-login options and the LOGIN7 layout (offsets and lengths of its variable part).
#include "tools/tds-standin/tds_login.h"

#include "tools/tds-standin/tds_buffer.h"

namespace zuna::standin {

namespace {

constexpr std::uint8_t kOptionVersion = 0x00;
constexpr std::uint8_t kOptionEncryption = 0x01;
constexpr std::uint8_t kOptionInstance = 0x02;
constexpr std::uint8_t kOptionThreadId = 0x03;
constexpr std::uint8_t kOptionMars = 0x04;
constexpr std::uint8_t kOptionEnd = 0xff;
constexpr std::uint8_t kEncryptNotSupported = 0x02;

// The fixed part ends where the first offset/length pair (host name) begins.
constexpr std::size_t kFirstVariable = 36;

// The password travels with each byte's nibbles swapped and XORed with 0xA5.
std::string undoPasswordScramble(std::string_view bytes)
{
    std::string plain(bytes);
    for (char &c : plain) {
        // Undone in reverse order, XOR first and then the swap. The letter a is 0x61 and travels
        // as 0xb3: XOR with 0xa5 gives 0x16, and swapping the nibbles gives 0x61 again.
        const auto b = static_cast<std::uint8_t>(static_cast<std::uint8_t>(c) ^ 0xa5);
        c = static_cast<char>(static_cast<std::uint8_t>((b << 4) | (b >> 4)));
    }
    return ucs2BytesToUtf8(plain);
}

// The text of the index-th offset/length pair of the variable part.
std::optional<std::string> field(std::string_view payload, int index, bool password = false)
{
    // Each pair takes four bytes, so index 2 starts at 36 + 8 = 44. substr throws when the start
    // lies past the end, so the caller must first have checked that the payload holds the whole
    // table.
    TdsReader pair(payload.substr(kFirstVariable + 4 * static_cast<std::size_t>(index)));
    const auto offset = pair.u16();
    const auto chars = pair.u16();
    // The offset counts from the start of the payload and the length is in two-byte characters.
    // The sum is formed in a type wider than 16 bits, so large values cannot wrap past the check.
    if (!offset || !chars || *offset + 2u * *chars > payload.size())
        return std::nullopt;
    const std::string_view bytes = payload.substr(*offset, 2u * *chars);
    return password ? undoPasswordScramble(bytes) : ucs2BytesToUtf8(bytes);
}

} // namespace

// Writes a table of five-byte entries (option, offset, length), an end mark, then the data. The
// data must follow in the table's order and with its lengths, as the client finds each value by
// offset.
std::string preLoginAnswer(int major, int minor, int build)
{
    const std::uint8_t options[] = {kOptionVersion, kOptionEncryption, kOptionInstance, kOptionThreadId, kOptionMars};
    const std::uint16_t lengths[] = {6, 1, 1, 0, 1};
    TdsWriter out;
    // Data begins after five entries of five bytes and the end mark, at 26. The offsets then run
    // 26, 32, 33, 34, 34; the thread id has length 0 and so shares its offset with the next
    // option.
    std::uint16_t offset = sizeof options * 5 + 1;
    for (std::size_t i = 0; i < sizeof options; ++i) {
        out.u8(options[i]);
        out.u16be(offset);
        out.u16be(lengths[i]);
        offset = static_cast<std::uint16_t>(offset + lengths[i]);
    }
    out.u8(kOptionEnd);
    out.u8(static_cast<std::uint8_t>(major));
    out.u8(static_cast<std::uint8_t>(minor));
    out.u16be(static_cast<std::uint16_t>(build));
    // Fills the last two of the six version bytes, after major, minor and the two-byte build.
    out.u16(0);
    out.u8(kEncryptNotSupported);
    out.u8(0); // instance: ours
    out.u8(0); // MARS off
    return out.take();
}

std::optional<Login7> parseLogin7(std::string_view payload)
{
    TdsReader fixed(payload);
    const auto length = fixed.u32();
    const auto version = fixed.u32();
    const auto packetSize = fixed.u32();
    // The table has nine pairs, so at least 36 + 36 = 72 bytes are needed. Passing this check also
    // proves that version and packetSize were read, which is why they are dereferenced below
    // without a test, and it keeps field() within the payload.
    if (!length || *length > payload.size() || payload.size() < kFirstVariable + 9 * 4)
        return std::nullopt;
    Login7 login;
    login.tdsVersion = *version;
    login.packetSize = *packetSize;
    const auto host = field(payload, 0);
    const auto user = field(payload, 1);
    // Only this field is unscrambled before it is decoded.
    const auto password = field(payload, 2, true);
    const auto app = field(payload, 3);
    const auto server = field(payload, 4);
    const auto language = field(payload, 7);
    const auto database = field(payload, 8);
    // One pair that points outside the payload rejects the whole login. A field of length zero is
    // still valid and gives an empty string.
    if (!host || !user || !password || !app || !server || !language || !database)
        return std::nullopt;
    login.host = *host;
    login.user = *user;
    login.password = *password;
    login.app = *app;
    login.server = *server;
    login.language = *language;
    login.database = *database;
    return login;
}

} // namespace zuna::standin
