// SQL quoting.
#include "database/sql_quote.h"

namespace zuna {

namespace {

std::string quoted(std::string_view text, char open, char close)
{
    std::string out(1, open);
    for (const char c : text) {
        out += c;
        // Only the closing character needs doubling, since it alone could end the quoted text
        // early: a[b]c becomes [a[b]]c], with the inner [ left single.
        if (c == close)
            out += close;
    }
    out += close;
    return out;
}

} // namespace

std::string quoteIdentifier(std::string_view name)
{
    return quoted(name, '[', ']');
}

std::string quoteLiteral(std::string_view text)
{
    return quoted(text, '\'', '\'');
}

} // namespace zuna
