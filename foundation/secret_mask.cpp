// Password masking.
#include "foundation/secret_mask.h"

#include "foundation/text_util.h"

#include <algorithm>

namespace zuna {

namespace {

// Shorter passwords are masked only where they stand alone: masked inside words they
// would turn every line of the log into asterisks.
constexpr std::size_t kMaskInsideWordsFrom = 4;

bool isBlankInLine(char c)
{
    return c == ' ' || c == '\t';
}

bool isWordChar(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || u == '_' || (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

bool isKeyStart(std::string_view text, std::size_t pos)
{
    if (pos == 0)
        return true;
    const char before = text[pos - 1];
    return before == ';' || before == ' ' || before == '"' || before == '\t' || before == '\n' || before == '\r';
}

// Start of the value when a password key ("Password" or "PWD", blanks allowed before and
// after '=') begins at pos; npos otherwise.
std::size_t passwordValueStart(std::string_view text, std::size_t pos)
{
    static constexpr std::string_view kKeys[] = {"password", "pwd"};
    if (!isKeyStart(text, pos))
        return std::string_view::npos;
    for (std::string_view key : kKeys) {
        if (!equalsNoCase(text.substr(pos, key.size()), key))
            continue;
        std::size_t at = pos + key.size();
        while (at < text.size() && isBlankInLine(text[at]))
            ++at;
        if (at >= text.size() || text[at] != '=')
            return std::string_view::npos;
        ++at;
        while (at < text.size() && isBlankInLine(text[at]))
            ++at;
        return at;
    }
    return std::string_view::npos;
}

// End of a value enclosed by the character at pos and close, where a doubled close
// stands for itself; npos when it is never closed.
std::size_t closingAt(std::string_view text, std::size_t pos, char close)
{
    for (std::size_t i = pos + 1; i < text.size(); ++i) {
        if (text[i] != close)
            continue;
        if (i + 1 < text.size() && text[i + 1] == close) {
            ++i;
            continue;
        }
        return i;
    }
    return std::string_view::npos;
}

struct ValueSpan {
    std::size_t maskFrom;
    std::size_t maskTo;
};

// The part of a connection-string value starting at pos that is masked: a braced {..}
// value (ODBC) with its braces, the inside of a quoted one (OLE DB, SQL), a plain one up
// to ';' or the end of the line.
ValueSpan valueSpan(std::string_view text, std::size_t pos)
{
    const char first = pos < text.size() ? text[pos] : '\0';
    if (first == '{') {
        const std::size_t close = closingAt(text, pos, '}');
        return {pos, close == std::string_view::npos ? text.size() : close + 1};
    }
    if (first == '"' || first == '\'') {
        const std::size_t close = closingAt(text, pos, first);
        return {pos + 1, close == std::string_view::npos ? text.size() : close};
    }
    const std::size_t end = text.find_first_of(";\r\n", pos);
    return {pos, end == std::string_view::npos ? text.size() : end};
}

std::string maskKeyValues(std::string_view text)
{
    std::string out;
    std::size_t copied = 0;
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
        const std::size_t valueStart = passwordValueStart(text, pos);
        if (valueStart == std::string_view::npos)
            continue;
        const ValueSpan span = valueSpan(text, valueStart);
        out.append(text.substr(copied, span.maskFrom - copied));
        out.append(kMaskedSecret);
        copied = span.maskTo;
        pos = std::max(copied, valueStart) - 1;
    }
    out.append(text.substr(copied));
    return out;
}

bool standsAlone(std::string_view text, std::size_t at, std::size_t length)
{
    const bool freeBefore = at == 0 || !isWordChar(text[at - 1]);
    const bool freeAfter = at + length >= text.size() || !isWordChar(text[at + length]);
    return freeBefore && freeAfter;
}

std::string maskOccurrences(std::string_view text, std::string_view secret)
{
    if (secret.empty())
        return std::string(text);
    const bool anywhere = secret.size() >= kMaskInsideWordsFrom;
    std::string out;
    std::size_t copied = 0;
    for (std::size_t at = text.find(secret); at != std::string_view::npos;) {
        if (!anywhere && !standsAlone(text, at, secret.size())) {
            at = text.find(secret, at + 1);
            continue;
        }
        out.append(text.substr(copied, at - copied));
        out.append(kMaskedSecret);
        copied = at + secret.size();
        at = text.find(secret, copied);
    }
    out.append(text.substr(copied));
    return out;
}

} // namespace

std::string maskSecrets(std::string_view text, std::string_view password)
{
    return maskOccurrences(maskKeyValues(text), password);
}

} // namespace zuna
