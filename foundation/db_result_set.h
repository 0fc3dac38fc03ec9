// A query's first result set, held whole on the client.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zuna {

enum class DbColumnType { Text, Integer, Boolean, Float, DateTime, LongText, Bytes };

struct DbColumn {
    std::string name;
    DbColumnType type = DbColumnType::Text;
    bool readOnly = false; // identity and computed columns
};

// One cell: nullopt is SQL NULL. Date-times read as "yyyy-mm-dd hh:mm:ss.fff",
// bytes as raw bytes, Booleans as "1"/"0".
using DbValue = std::optional<std::string>;
using DbRow = std::vector<DbValue>;

class DbResultSet {
public:
    // Called with the column name when a column is asked for that the result lacks.
    using MissingColumnHandler = std::function<void(std::string_view column)>;

    DbResultSet() = default;
    DbResultSet(std::vector<DbColumn> columns, std::vector<DbRow> rows);

    const std::vector<DbColumn> &columns() const { return m_columns; }
    const std::vector<DbRow> &rows() const { return m_rows; }
    int rowCount() const { return static_cast<int>(m_rows.size()); }
    int columnIndex(std::string_view name) const; // -1 when absent; names without regard to case

    // Cursor over the rows, positioned on the first row when opened.
    bool eof() const { return m_pos >= m_rows.size(); }
    void next() { ++m_pos; }
    void first() { m_pos = 0; }
    std::size_t position() const { return m_pos; }

    // Current-row readers; NULL, no row or a missing column read as "", 0, false.
    DbValue value(int column) const;
    DbValue value(std::string_view column) const;
    std::string asString(int column) const;
    std::string asString(std::string_view column) const;
    std::int64_t asInt(int column) const;
    std::int64_t asInt(std::string_view column) const;
    bool asBool(int column) const;
    bool asBool(std::string_view column) const;
    bool isNull(std::string_view column) const;

    // Holds row alone from now on, the cursor on it; the rows held before are released.
    void replaceRows(DbRow row);

    void setMissingColumnHandler(MissingColumnHandler handler) { m_onMissing = std::move(handler); }

private:
    std::vector<DbColumn> m_columns;
    std::vector<DbRow> m_rows;
    std::size_t m_pos = 0;
    MissingColumnHandler m_onMissing;
};

// Text to integer the way the product reads numbers: leading blanks and sign allowed,
// anything unparsable reads as 0.
std::int64_t dbTextToInt(std::string_view text);

} // namespace zuna
