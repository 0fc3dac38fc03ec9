// The held column description of the install database.
#include "engine/schema/install_schema.h"

#include "foundation/context.h"
#include "database/sql_helpers.h"
#include "foundation/text_util.h"

namespace zuna::engine {

namespace {

std::optional<int> optionalInt(const DbResultSet &rows, std::string_view column)
{
    if (rows.isNull(column))
        return std::nullopt;
    return static_cast<int>(rows.asInt(column));
}

} // namespace

ColumnDescription readColumnDescription(const DbResultSet &rows)
{
    ColumnDescription row;
    row.TABLENAME = rows.asString("TABLENAME");
    row.TABLE_ID = static_cast<int>(rows.asInt("TABLE_ID"));
    row.COL_NAME = rows.asString("COL_NAME");
    row.COL_ID = static_cast<int>(rows.asInt("COL_ID"));
    row.COL_TYPENAME = rows.asString("COL_TYPENAME");
    row.COL_LEN = optionalInt(rows, "COL_LEN");
    row.COL_PREC = optionalInt(rows, "COL_PREC");
    row.COL_SCALE = optionalInt(rows, "COL_SCALE");
    row.COL_NULL = rows.asBool("COL_NULL");
    row.COL_IDENTITY = rows.asBool("COL_IDENTITY");
    row.DEFAULTTEXT = rows.value("DEFAULTTEXT");
    row.colstat = static_cast<int>(rows.asInt("colstat"));
    row.iscomputed = static_cast<int>(rows.asInt("iscomputed"));
    row.VYPOCET = rows.value("VYPOCET");
    return row;
}

bool InstallSchema::ensureOpen(Context &ctx)
{
    if (m_open)
        return true;
    std::optional<DbResultSet> rows = _OpenSQL(ctx, *ctx.state.ADC_INSTAL, kQuery);
    if (!rows)
        return false;
    m_rows.clear();
    m_byTable.clear();
    m_rows.reserve(static_cast<std::size_t>(rows->rowCount()));
    for (; !rows->eof(); rows->next()) {
        m_rows.push_back(readColumnDescription(*rows));
        m_byTable[toUpper(m_rows.back().TABLENAME)].push_back(m_rows.size() - 1);
    }
    m_open = true;
    return true;
}

void InstallSchema::close()
{
    m_open = false;
    m_rows.clear();
    m_byTable.clear();
}

const std::vector<std::size_t> *InstallSchema::rowsOf(std::string_view tableName) const
{
    const auto found = m_byTable.find(toUpper(tableName));
    return found == m_byTable.end() ? nullptr : &found->second;
}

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

std::optional<std::string> InstallSchema::tableName(std::string_view tableName) const
{
    const auto *indexes = rowsOf(tableName);
    if (!indexes || indexes->empty())
        return std::nullopt;
    return m_rows[indexes->front()].TABLENAME;
}

} // namespace zuna::engine
