// The held column description of the install database.
#include "engine/schema/install_schema.h"

#include "foundation/context.h"
#include "database/sql_helpers.h"
#include "foundation/text_util.h"

#include <array>

namespace zuna::engine {

namespace {

// The columns of REI_SLOUPCE, found in the result once per read rather than by name for
// every value of every row. A column the result lacks is asked for by name, so that it is
// reported as any missing column is.
class DescriptionReader {
  public:
    // Any row of the result will do, since the column positions are the same for all of them. A
    // negative position marks a column that was not found.
    explicit DescriptionReader(const DbResultSet &rows)
    {
        for (std::size_t i = 0; i < kNames.size(); ++i)
            m_index[i] = rows.columnIndex(kNames[i]);
    }

    // The numbers passed to the helpers are positions in kNames, so reordering or inserting a name
    // there requires the same change here.
    ColumnDescription read(const DbResultSet &rows) const
    {
        ColumnDescription row;
        row.TABLENAME = text(rows, 0);
        row.TABLE_ID = static_cast<int>(number(rows, 1));
        row.COL_NAME = text(rows, 2);
        row.COL_ID = static_cast<int>(number(rows, 3));
        row.COL_TYPENAME = text(rows, 4);
        // Length, precision and scale stay optional so that a NULL in the description remains
        // distinct from a stored 0.
        row.COL_LEN = optionalNumber(rows, 5);
        row.COL_PREC = optionalNumber(rows, 6);
        row.COL_SCALE = optionalNumber(rows, 7);
        row.COL_NULL = flag(rows, 8);
        row.COL_IDENTITY = flag(rows, 9);
        row.DEFAULTTEXT = value(rows, 10);
        row.colstat = static_cast<int>(number(rows, 11));
        row.iscomputed = static_cast<int>(number(rows, 12));
        row.VYPOCET = value(rows, 13);
        return row;
    }

  private:
    static constexpr std::array<std::string_view, 14> kNames = {
        "TABLENAME", "TABLE_ID", "COL_NAME",     "COL_ID",      "COL_TYPENAME", "COL_LEN",    "COL_PREC",
        "COL_SCALE", "COL_NULL", "COL_IDENTITY", "DEFAULTTEXT", "colstat",      "iscomputed", "VYPOCET"};

    DbValue value(const DbResultSet &rows, std::size_t field) const
    {
        return m_index[field] >= 0 ? rows.value(m_index[field]) : rows.value(kNames[field]);
    }
    // A NULL becomes an empty string here; fields for which NULL has to stay visible go through
    // value or optionalNumber instead.
    std::string text(const DbResultSet &rows, std::size_t field) const
    {
        return value(rows, field).value_or(std::string());
    }
    std::int64_t number(const DbResultSet &rows, std::size_t field) const { return dbTextToInt(text(rows, field)); }
    std::optional<int> optionalNumber(const DbResultSet &rows, std::size_t field) const
    {
        const DbValue cell = value(rows, field);
        if (!cell)
            return std::nullopt;
        return static_cast<int>(dbTextToInt(*cell));
    }
    bool flag(const DbResultSet &rows, std::size_t field) const
    {
        return m_index[field] >= 0 ? rows.asBool(m_index[field]) : rows.asBool(kNames[field]);
    }

    std::array<int, kNames.size()> m_index{};
};

} // namespace

// Reads the description once and answers later calls from memory until close. A failed read leaves
// the object empty and closed, so the next call tries again.
bool InstallSchema::ensureOpen(Context &ctx)
{
    if (m_open)
        return true;
    close();
    // Each row is parsed as it arrives: the description is never held twice.
    std::optional<DescriptionReader> reader;
    const bool read = openSqlEachRow(ctx, *ctx.state.ADC_INSTAL, kQuery, [this, &reader](const DbResultSet &row) {
        // The reader is created on the first row because the column positions can be looked up
        // only once a result exists.
        if (!reader)
            reader.emplace(row);
        m_rows.push_back(reader->read(row));
        // The map holds positions rather than pointers, since m_rows may move its elements while
        // it grows. The third row read, for example, is filed as position 2 under its upper-case
        // table name.
        m_byTable[toUpper(m_rows.back().TABLENAME)].push_back(m_rows.size() - 1);
    });
    // Rows that arrived before the failure are discarded, so a partial description is never taken
    // for a complete one.
    if (!read) {
        close();
        return false;
    }
    m_open = true;
    return true;
}

// Pointers handed out earlier by table and column become invalid here.
void InstallSchema::close()
{
    m_open = false;
    m_rows = {};
    m_byTable = {};
}

// The name is upper-cased just as it was when the rows were filed, which makes the lookup
// independent of case. An unknown table gives a null pointer.
const std::vector<std::size_t> *InstallSchema::rowsOf(std::string_view tableName) const
{
    const auto found = m_byTable.find(toUpper(tableName));
    return found == m_byTable.end() ? nullptr : &found->second;
}

// The rows come back in the order they were read, and an unknown table gives an empty list. The
// pointers refer to the held rows and are valid only until close.
std::vector<const ColumnDescription *> InstallSchema::table(std::string_view tableName) const
{
    std::vector<const ColumnDescription *> result;
    if (const auto *indexes = rowsOf(tableName)) {
        result.reserve(indexes->size());
        for (const std::size_t index : *indexes)
            result.push_back(&m_rows[index]);
    }
    return result;
}

const ColumnDescription *InstallSchema::column(std::string_view tableName, std::string_view columnName) const
{
    const auto *indexes = rowsOf(tableName);
    if (!indexes)
        return nullptr;
    for (const std::size_t index : *indexes) {
        if (equalsNoCase(m_rows[index].COL_NAME, columnName))
            return &m_rows[index];
    }
    return nullptr;
}

// Returns the table's name as the description spells it: a request for "ORDERS" gives "Orders" if
// the first row of that table has it so. No value means that the description lacks the table.
std::optional<std::string> InstallSchema::tableName(std::string_view tableName) const
{
    const auto *indexes = rowsOf(tableName);
    if (!indexes || indexes->empty())
        return std::nullopt;
    return m_rows[indexes->front()].TABLENAME;
}

} // namespace zuna::engine
