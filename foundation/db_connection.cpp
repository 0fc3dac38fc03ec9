// Shared pieces of the connection contract.
#include "foundation/db_connection.h"

#include "foundation/text_util.h"

#include <cctype>

namespace zuna {

// Supplies the parts of the connection contract that need no driver: joined error text, a
// connection string reader and row-by-row delivery over a whole query. The string reader walks key
// and value pairs from left to right with one shared position, which each value reader leaves on
// the ending semicolon or at the end of the string.
std::string DbFailure::message() const
{
    std::string text;
    for (const DbError &error : errors) {
        if (!text.empty())
            text += ' ';
        text += error.message;
    }
    return text;
}

namespace {

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

// A braced value as FreeTDS reads it, from just after its '{'.
std::string readFreeTdsBraced(std::string_view cs, std::size_t &pos)
{
    // A lone closing brace belongs to the value: {a}b};X=1 yields a}b.
    const std::size_t end = cs.find("};", pos);
    if (end == std::string_view::npos) {
        std::string value(cs.substr(pos));
        pos = cs.size();
        return value;
    }
    std::string value(cs.substr(pos, end - pos));
    // Stops on the semicolon, not past it, since connectionStringValue skips it itself.
    pos = end + 1;
    return value;
}

// Reads one value starting at pos (after '='); a braced value ends as the rule says.
std::string readValue(std::string_view cs, std::size_t &pos, BraceRule rule)
{
    std::string value;
    if (pos < cs.size() && cs[pos] == '{' && rule == BraceRule::FreeTds) {
        ++pos;
        return readFreeTdsBraced(cs, pos);
    }
    if (pos < cs.size() && cs[pos] == '{') {
        ++pos;
        while (pos < cs.size()) {
            if (cs[pos] == '}') {
                // A doubled brace is one literal brace, so {a}}b} yields a}b.
                if (pos + 1 < cs.size() && cs[pos + 1] == '}') {
                    value += '}';
                    pos += 2;
                    continue;
                }
                ++pos;
                break;
            }
            value += cs[pos++];
        }
        // Anything between the closing brace and the semicolon is dropped, so that the next key
        // starts cleanly.
        while (pos < cs.size() && cs[pos] != ';')
            ++pos;
        return value;
    }
    while (pos < cs.size() && cs[pos] != ';')
        value += cs[pos++];
    return std::string(trimmed(value));
}

} // namespace

std::string connectionStringValue(std::string_view cs, std::string_view key, BraceRule rule)
{
    std::size_t pos = 0;
    while (pos < cs.size()) {
        const std::size_t eq = cs.find('=', pos);
        if (eq == std::string_view::npos)
            return {};
        const std::string_view name = trimmed(cs.substr(pos, eq - pos));
        pos = eq + 1;
        // Read even when the key is not the wanted one: a braced value may hold ; or =, as in
        // UID={a;Database=b}, and must not be mistaken for a further key. The first matching key
        // wins.
        std::string value = readValue(cs, pos, rule);
        if (pos < cs.size())
            ++pos; // the ';'
        if (equalsNoCase(name, key))
            return value;
    }
    return {};
}

std::expected<void, DbFailure> DbConnection::queryEachRow(std::string_view sql, const RowVisitor &visit)
{
    auto rows = query(sql);
    if (!rows)
        return std::unexpected(std::move(rows.error()));
    // One result set is reused for all rows, so a visitor must copy what it wants to keep after it
    // returns.
    DbResultSet row(rows->columns(), {});
    for (; !rows->eof(); rows->next()) {
        row.replaceRows(rows->rows()[rows->position()]);
        visit(row);
    }
    return {};
}

} // namespace zuna
