// UTF-8 / UTF-16 conversion for the ODBC backend.
#include "database/odbc/odbc_text.h"

namespace zuna {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at pos and moves pos past it.
char32_t decodeUtf8(std::string_view text, std::size_t &pos)
{
    const auto lead = static_cast<unsigned char>(text[pos++]);
    if (lead < 0x80)
        return lead;
    int extra = 0;
    char32_t cp = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        cp = lead & 0x07;
    } else {
        return kReplacement;
    }
    for (int i = 0; i < extra; ++i) {
        if (pos >= text.size() || (static_cast<unsigned char>(text[pos]) & 0xC0) != 0x80)
            return kReplacement;
        cp = (cp << 6) | (static_cast<unsigned char>(text[pos++]) & 0x3F);
    }
    static constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kSmallest[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return kReplacement;
    return cp;
}

// Writes cp at out and returns the end of what it wrote (at most 4 bytes).
char *writeUtf8(char *out, char32_t cp)
{
    if (cp < 0x80) {
        *out++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out++ = static_cast<char>(0xC0 | (cp >> 6));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (cp >> 12));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (cp >> 18));
        *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

bool isHighSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool isLowSurrogate(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// The UTF-8 length of text as utf16ToUtf8 writes it.
std::size_t utf8Length(std::u16string_view text)
{
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c < 0x80) {
            ++bytes;
        } else if (c < 0x800) {
            bytes += 2;
        } else if (isHighSurrogate(c) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            bytes += 4;
            ++i;
        } else {
            bytes += 3; // the replacement of an unpaired surrogate too
        }
    }
    return bytes;
}

} // namespace

// Every statement and every value read passes through these: they write into a string
// sized once, with no growth check per character.
std::u16string utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    // Never more UTF-16 units than UTF-8 bytes: an invalid byte is one unit.
    out.resize_and_overwrite(text.size(), [text](char16_t *begin, std::size_t) {
        char16_t *out = begin;
        std::size_t pos = 0;
        while (pos < text.size()) {
            if (const auto byte = static_cast<unsigned char>(text[pos]); byte < 0x80) {
                *out++ = byte;
                ++pos;
                continue;
            }
            const char32_t cp = decodeUtf8(text, pos);
            if (cp < 0x10000) {
                *out++ = static_cast<char16_t>(cp);
                continue;
            }
            const char32_t v = cp - 0x10000;
            *out++ = static_cast<char16_t>(0xD800 + (v >> 10));
            *out++ = static_cast<char16_t>(0xDC00 + (v & 0x3FF));
        }
        return static_cast<std::size_t>(out - begin);
    });
    return out;
}

std::string utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    // Sized exactly: values read are kept, a script's text for the whole run.
    out.resize_and_overwrite(utf8Length(text), [text](char *begin, std::size_t) {
        char *out = begin;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char16_t c = text[i];
            if (c < 0x80) {
                *out++ = static_cast<char>(c);
                continue;
            }
            if (isHighSurrogate(c) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
                out = writeUtf8(out, 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
                ++i;
                continue;
            }
            out = writeUtf8(out, (isHighSurrogate(c) || isLowSurrogate(c)) ? kReplacement : c);
        }
        return static_cast<std::size_t>(out - begin);
    });
    return out;
}

} // namespace zuna
