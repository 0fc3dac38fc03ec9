// Cursor and typed readers of a held result set.
#include "foundation/db_result_set.h"

#include "foundation/text_util.h"

#include <charconv>

namespace zuna {

// Holds columns and rows with a cursor, and reads cells of the current row as text, number or
// Boolean. The typed readers all go through the two value overloads, where a missing row, column
// or cell becomes nullopt, and then turn that into their own default. Numbers and Booleans are
// parsed from the cell's text on each call.
DbResultSet::DbResultSet(std::vector<DbColumn> columns, std::vector<DbRow> rows)
    : m_columns(std::move(columns)), m_rows(std::move(rows))
{
}

void DbResultSet::replaceRows(DbRow row)
{
    // Works from any earlier count, including none; the reset of the cursor below undoes any move
    // made on the previous row.
    m_rows.resize(1);
    m_rows.front() = std::move(row);
    m_pos = 0;
}

int DbResultSet::columnIndex(std::string_view name) const
{
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        if (equalsNoCase(m_columns[i].name, name))
            return static_cast<int>(i);
    }
    return -1;
}

DbValue DbResultSet::value(int column) const
{
    // Checked against the row's own length, so a row shorter than the column list reads as NULL in
    // the cells it lacks.
    if (eof() || column < 0 || static_cast<std::size_t>(column) >= m_rows[m_pos].size())
        return std::nullopt;
    return m_rows[m_pos][static_cast<std::size_t>(column)];
}

DbValue DbResultSet::value(std::string_view column) const
{
    const int index = columnIndex(column);
    if (index < 0) {
        // Only lookups by name report a missing column; an index out of range gives NULL silently.
        if (m_onMissing)
            m_onMissing(column);
        return std::nullopt;
    }
    return value(index);
}

std::string DbResultSet::asString(int column) const
{
    return value(column).value_or(std::string());
}

std::string DbResultSet::asString(std::string_view column) const
{
    return value(column).value_or(std::string());
}

std::int64_t DbResultSet::asInt(int column) const
{
    return dbTextToInt(asString(column));
}

std::int64_t DbResultSet::asInt(std::string_view column) const
{
    return dbTextToInt(asString(column));
}

static bool textToBool(const DbValue &v)
{
    if (!v)
        return false;
    if (equalsNoCase(*v, "true"))
        return true;
    // Any nonzero whole part is true, so -1 is true, while 0.5 reads as 0 and is false.
    return dbTextToInt(*v) != 0;
}

bool DbResultSet::asBool(int column) const
{
    return textToBool(value(column));
}

bool DbResultSet::asBool(std::string_view column) const
{
    return textToBool(value(column));
}

bool DbResultSet::isNull(std::string_view column) const
{
    return !value(column).has_value();
}

std::int64_t dbTextToInt(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    // from_chars accepts a minus but not a plus sign.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    std::int64_t result = 0;
    // A decimal such as "12.0" reads as its whole part.
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), result);
    // Text after the digits is ignored; no digits at all, or a number beyond 64 bits, gives 0.
    return parsed.ec == std::errc() ? result : 0;
}

} // namespace zuna
