// Simple Unicode case folding for the scripts that database and computer names use.
#include "foundation/unicode_case.h"

#include <cstdint>

namespace zuna {

namespace {

// Maps one capital to its small form by fixed offsets or parity, and returns anything outside the
// ranges unchanged.
char32_t foldCodePoint(char32_t c)
{
    if (c >= U'A' && c <= U'Z')
        return c + 32;
    // U+00D7 is the multiplication sign, which sits among the capitals and has no small form.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return c + 32;
    if (c >= 0x100 && c <= 0x137)
        return c | 1; // pairs: capital even, small odd
    // The parity flips here: capitals are odd, so U+0139 becomes U+013A, while an even code is
    // already small.
    if (c >= 0x139 && c <= 0x148)
        return (c % 2 == 1) ? c + 1 : c;
    if (c >= 0x14A && c <= 0x177)
        return c | 1;
    if (c == 0x178)
        return 0xFF;
    if (c >= 0x179 && c <= 0x17E)
        return (c % 2 == 1) ? c + 1 : c;
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2)
        return c + 32;
    if (c >= 0x410 && c <= 0x42F)
        return c + 32;
    // These capitals lie 80 below their small forms, not 32: U+0401 becomes U+0451.
    if (c >= 0x400 && c <= 0x40F)
        return c + 80;
    return c;
}

// Decodes one UTF-8 sequence at text[i]; length 0 for an invalid one.
char32_t decode(std::string_view text, std::size_t i, std::size_t &length)
{
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[i + k]); };
    const std::uint8_t first = byte(0);
    length = 0;
    if (first < 0x80) {
        length = 1;
        return first;
    }
    // Continuation bytes and four-byte leads get 0 here, and a sequence cut off by the end of the
    // text is refused before its bytes are read.
    const std::size_t need = (first & 0xE0) == 0xC0 ? 2 : (first & 0xF0) == 0xE0 ? 3 : 0;
    if (need == 0 || i + need > text.size())
        return 0;
    char32_t c = first & (need == 2 ? 0x1F : 0x0F);
    for (std::size_t k = 1; k < need; ++k) {
        if ((byte(k) & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: C5 BD gives 5, then 0x140 | 0x3D = 0x17D.
        c = (c << 6) | (byte(k) & 0x3F);
    }
    length = need;
    return c;
}

// Three bytes are the longest form needed, since decode yields nothing above U+FFFF.
void encode(char32_t c, std::string &out)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

std::string foldCase(std::string_view text)
{
    std::string out;
    // Folding never moves a letter to a longer encoding, so this size is enough.
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t length = 0;
        const char32_t c = decode(text, i, length);
        if (length == 0) {
            out += text[i++]; // invalid or four-byte sequences pass byte by byte
            continue;
        }
        encode(foldCodePoint(c), out);
        i += length;
    }
    return out;
}

bool equalsFolded(std::string_view a, std::string_view b)
{
    return foldCase(a) == foldCase(b);
}

} // namespace zuna
