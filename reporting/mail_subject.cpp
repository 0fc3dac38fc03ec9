// Subject pieces, UTF-8 repair and RFC 2047 header encoding.
#include "reporting/mail_subject.h"

#include "reporting/base64.h"

namespace zuna::reporting {

namespace {

// Bytes of UTF-8 per encoded word: 45 bytes are 60 base64 characters, 72 with the frame.
constexpr std::size_t kWordBytes = 45;
// Longer plain text is encoded too, so the header can be folded.
constexpr std::size_t kPlainLimit = 900;

// Length of the valid UTF-8 sequence at pos, or 0.
std::size_t sequenceLength(std::string_view text, std::size_t pos)
{
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t length = 0;
    unsigned minimum = 0;
    unsigned code = 0;
    if (lead < 0x80)
        return 1;
    // C0 and C1 could start nothing but overlong forms, and F5 and above lie past U+10FFFF, so
    // these leads fall to the last branch together with stray continuation bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    if (pos + length > text.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[pos + i]);
        if ((c & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: E2 82 AC starts with 2, becomes 0x82 and ends as
        // 0x20AC.
        code = code << 6 | (c & 0x3F);
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    // The minimum catches overlong forms: E0 80 80 decodes to 0, below 0x800, and counts as
    // invalid.
    return code < minimum || surrogate || code > 0x10FFFF ? 0 : length;
}

bool plainHeaderText(std::string_view text)
{
    // A literal =? could be read as the start of an encoded word, so such text is encoded although
    // it is ASCII.
    if (text.size() > kPlainLimit || text.find("=?") != std::string_view::npos)
        return false;
    for (const char c : text) {
        if (c < 0x20 || c > 0x7E)
            return false;
    }
    return true;
}

} // namespace

bool inHouseAddress(std::string_view localIp, std::string_view prefix, bool withDot)
{
    std::string needle(prefix);
    if (withDot)
        needle += '.';
    return !prefix.empty() && localIp.find(needle) != std::string_view::npos;
}

std::string withoutLineBreaks(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c != '\r' && c != '\n')
            out += c;
    }
    return out;
}

std::string reportSubject(const SubjectPieces &p)
{
    std::string subject = "Automat: ";
    subject += p.inHouse ? "Místní reinstalace " : "Reinstalace u zákazníka ";
    if (p.error)
        subject += "Chyba v reinstalaci. ";
    subject += "Proběhla reinstalace ";
    subject += "číslo licence " + withoutLineBreaks(p.licence) + " ";
    subject += "databáze " + withoutLineBreaks(p.database);
    subject += " na serveru " + withoutLineBreaks(p.server);
    subject += " verzí " + withoutLineBreaks(p.version);
    subject += "z IP " + withoutLineBreaks(p.localIp);
    return subject;
}

std::string repairedUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t length = sequenceLength(text, pos);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            // Moving on by one byte lets a valid character right after a broken one survive; a
            // cut-off E2 82 at the end gives two replacement characters.
            ++pos;
            continue;
        }
        out.append(text, pos, length);
        pos += length;
    }
    return out;
}

std::string encodedHeaderText(std::string_view utf8)
{
    // After the repair sequenceLength cannot return 0, which the inner loop below relies on to
    // move forward.
    const std::string text = repairedUtf8(utf8);
    if (plainHeaderText(text))
        return text;
    std::string out;
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t end = pos;
        while (end < text.size()) {
            const std::size_t length = sequenceLength(text, end);
            // A character is at most 4 bytes, so each word takes at least one. With 44 bytes
            // taken, a 2-byte character makes 46 and moves to the next word.
            if (end + length - pos > kWordBytes)
                break;
            end += length;
        }
        if (!out.empty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + base64Encode(std::string_view(text).substr(pos, end - pos)) + "?=";
        pos = end;
    }
    return out;
}

} // namespace zuna::reporting
