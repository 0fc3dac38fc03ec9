// Password masking.
#include "foundation/secret_mask.h"

#include "foundation/text_util.h"

#include <algorithm>
#include <vector>

namespace zuna {

namespace {

// Shorter passwords are masked only where they stand alone: masked inside words they
// would turn every line of the log into asterisks.
constexpr std::size_t kMaskInsideWordsFrom = 4;

struct Span {
    std::size_t from;
    std::size_t to;
};

bool isBlankInLine(char c)
{
    return c == ' ' || c == '\t';
}

bool isWordChar(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || u == '_' || (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

bool isKeyNameChar(char c)
{
    return c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Overlapping spans joined, in order.
std::vector<Span> merged(std::vector<Span> spans)
{
    std::sort(spans.begin(), spans.end(), [](const Span &a, const Span &b) { return a.from < b.from; });
    std::vector<Span> out;
    for (const Span &span : spans) {
        if (!out.empty() && span.from < out.back().to)
            out.back().to = std::max(out.back().to, span.to);
        else
            out.push_back(span);
    }
    return out;
}

std::string masked(std::string_view text, const std::vector<Span> &spans)
{
    std::string out;
    std::size_t copied = 0;
    for (const Span &span : merged(spans)) {
        out.append(text.substr(copied, span.from - copied));
        out.append(kMaskedSecret);
        copied = span.to;
    }
    out.append(text.substr(copied));
    return out;
}

// ---- the password itself

std::string doubled(std::string_view text, char quote)
{
    std::string out;
    for (char c : text) {
        out += c;
        if (c == quote)
            out += quote;
    }
    return out;
}

// The forms a password takes in log lines: as typed (FreeTDS braces too), with ' doubled
// (SQL literals), " doubled (OLE DB quotes), } doubled (ODBC braces).
std::vector<std::string> passwordForms(std::string_view password)
{
    std::vector<std::string> forms{std::string(password)};
    for (char quote : {'\'', '"', '}'}) {
        if (password.find(quote) != std::string_view::npos)
            forms.push_back(doubled(password, quote));
    }
    return forms;
}

std::vector<Span> passwordOccurrences(std::string_view text, std::string_view password)
{
    std::vector<Span> found;
    for (const std::string &form : passwordForms(password)) {
        for (std::size_t at = text.find(form); at != std::string_view::npos; at = text.find(form, at + 1))
            found.push_back({at, at + form.size()});
    }
    std::sort(found.begin(), found.end(), [](const Span &a, const Span &b) { return a.from < b.from; });
    if (password.size() >= kMaskInsideWordsFrom)
        return found;
    // Standing alone is judged on the masked text: a neighbour that is itself masked is
    // no word character.
    std::vector<Span> kept;
    for (const Span &span : found) {
        const bool freeBefore = span.from == 0 || !isWordChar(text[span.from - 1]) ||
                                (!kept.empty() && kept.back().to >= span.from);
        const bool freeAfter = span.to >= text.size() || !isWordChar(text[span.to]) ||
                               text.substr(span.to).starts_with(password);
        if (freeBefore && freeAfter)
            kept.push_back(span);
    }
    return kept;
}

// ---- Password= and PWD= keys

bool isPasswordKey(std::string_view name)
{
    return equalsNoCase(name, "password") || equalsNoCase(name, "pwd");
}

// A quote at pos, or the N of an N'...' literal: the position of the opening quote.
std::size_t openingQuote(std::string_view text, std::size_t pos)
{
    if (pos >= text.size())
        return std::string_view::npos;
    if (text[pos] == '"' || text[pos] == '\'')
        return pos;
    if ((text[pos] == 'N' || text[pos] == 'n') && pos + 1 < text.size() && text[pos + 1] == '\'')
        return pos + 1;
    return std::string_view::npos;
}

// Index of the close character that ends the value opened at pos, where a doubled one
// stands for itself; the text's end when it is never closed.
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
    return text.size();
}

std::size_t closingQuote(std::string_view text, std::size_t pos)
{
    return closingAt(text, pos, text[pos]);
}

// A braced value opened at pos ends, by the ODBC rule, at the first '}' that is not
// doubled; by FreeTDS's, at the first '}' before ';' (or a line end, or the end).
Span braceEnds(std::string_view text, std::size_t pos)
{
    const std::size_t odbc = std::min(closingAt(text, pos, '}'), text.size() - 1) + 1;
    std::size_t freeTds = text.size();
    for (std::size_t i = pos + 1; i < text.size(); ++i) {
        if (text[i] == '}' && (i + 1 == text.size() || text.find_first_of(";\r\n", i + 1) == i + 1)) {
            freeTds = i + 1;
            break;
        }
    }
    return {std::min(odbc, freeTds), std::max(odbc, freeTds)};
}

// The masked part of a password value at pos: a braced value with its braces, up to
// where either reading of the braces ends it; the inside of a quoted one; a plain one up
// to ';' or the line end.
Span passwordValue(std::string_view text, std::size_t pos)
{
    if (pos < text.size() && text[pos] == '{')
        return {pos, braceEnds(text, pos).to};
    if (const std::size_t quote = openingQuote(text, pos); quote != std::string_view::npos)
        return {quote + 1, closingQuote(text, quote)};
    const std::size_t end = text.find_first_of(";\r\n", pos);
    return {pos, end == std::string_view::npos ? text.size() : end};
}

// Every Password= / PWD= key, wherever it stands: a key name that no other name character
// touches, blanks, '='. Values of other keys are not stepped over: a hostile earlier value
// ("};", "X=", an unclosed quote) could otherwise hide where the driver sees the key. What
// stands inside another value is masked too, which costs nothing.
std::vector<Span> passwordKeyValues(std::string_view text)
{
    std::vector<Span> spans;
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
        if (!isKeyNameChar(text[pos]) || (pos > 0 && isKeyNameChar(text[pos - 1])))
            continue;
        std::size_t at = pos;
        while (at < text.size() && isKeyNameChar(text[at]))
            ++at;
        if (!isPasswordKey(text.substr(pos, at - pos))) {
            pos = at - 1;
            continue;
        }
        while (at < text.size() && isBlankInLine(text[at]))
            ++at;
        if (at >= text.size() || text[at] != '=')
            continue;
        ++at;
        while (at < text.size() && isBlankInLine(text[at]))
            ++at;
        spans.push_back(passwordValue(text, at));
    }
    return spans;
}

} // namespace

std::string maskSecrets(std::string_view text, std::string_view password)
{
    // The whole password first, on the original text: the key masker below would cut a
    // password holding a quote or a ';' and leave the rest readable.
    const std::string withoutPassword =
        password.empty() ? std::string(text) : masked(text, passwordOccurrences(text, password));
    return masked(withoutPassword, passwordKeyValues(withoutPassword));
}

} // namespace zuna
