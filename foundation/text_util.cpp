// Text helpers.
#include "foundation/text_util.h"

namespace zuna {

namespace {

char lowerAscii(char c)
{
    // A plain range test depends on no locale, and the bytes of a UTF-8 sequence fall outside it.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

char upperAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool isTrimmed(char c)
{
    // Without the cast, bytes from 0x80 up are negative where char is signed, and trimming would
    // eat accented letters at the ends.
    return static_cast<unsigned char>(c) <= ' ';
}

} // namespace

std::string_view trimView(std::string_view text)
{
    // Only the view shrinks; the result points into the caller's text and must not outlive it.
    while (!text.empty() && isTrimmed(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isTrimmed(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string trim(std::string_view text)
{
    return std::string(trimView(text));
}

bool equalsNoCase(std::string_view a, std::string_view b)
{
    // Folding ASCII case never changes the length, so different sizes settle it.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    }
    return true;
}

std::string toUpper(std::string_view text)
{
    std::string out(text);
    for (char &c : out)
        c = upperAscii(c);
    return out;
}

std::string toLower(std::string_view text)
{
    std::string out(text);
    for (char &c : out)
        c = lowerAscii(c);
    return out;
}

bool startsWith(std::string_view text, std::string_view prefix)
{
    // substr stops at the end of text, so a text shorter than prefix simply compares unequal.
    return text.substr(0, prefix.size()) == prefix;
}

std::size_t findNoCase(std::string_view text, std::string_view needle, std::size_t from)
{
    if (needle.empty())
        return from <= text.size() ? from : std::string_view::npos;
    if (needle.size() > text.size())
        return std::string_view::npos;
    // The sum keeps the last candidate inside text: for "bc" in "xABc" i runs from 0 to 2 and
    // matches at 2.
    for (std::size_t i = from; i + needle.size() <= text.size(); ++i) {
        if (equalsNoCase(text.substr(i, needle.size()), needle))
            return i;
    }
    return std::string_view::npos;
}

std::string_view withoutUtf8Bom(std::string_view text)
{
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    return startsWith(text, kBom) ? text.substr(kBom.size()) : text;
}

std::vector<std::string> splitLines(std::string_view text)
{
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t end = text.find_first_of("\r\n");
        lines.emplace_back(text.substr(0, end));
        if (end == std::string_view::npos)
            break;
        // CR LF must count as one end, or each would add an empty line. "a\r\n\nb" gives "a", ""
        // and "b". At the end of the text compare sees one character and the length is 1.
        const std::size_t endLength = text.compare(end, 2, "\r\n") == 0 ? 2 : 1;
        text.remove_prefix(end + endLength);
    }
    return lines;
}

} // namespace zuna
