// Table rebuild through the copy table "#R_" + table.
#include "engine/schema/table_rebuild.h"

#include "engine/schema/column_definition.h"
#include "engine/schema/constraints.h"
#include "engine/schema/routine_trace.h"
#include "engine/schema/schema_engine.h"
#include "foundation/context.h"
#include "database/sql_helpers.h"
#include "foundation/trace_log.h"

namespace zuna::engine {

namespace {

struct CopyLists {
    std::string columns; // the column names
    std::string select;  // the same columns, NULLs of NOT NULL columns replaced by the default
};

// The default as stored, without its enclosing parentheses: ((0)) gives (0).
std::string innerDefault(const ColumnDescription *row)
{
    if (!row || !row->DEFAULTTEXT || row->DEFAULTTEXT->size() < 2)
        return {};
    return row->DEFAULTTEXT->substr(1, row->DEFAULTTEXT->size() - 2);
}

std::string selectItem(const SchemaEngine &engine, std::string_view table, const std::string &column)
{
    const ColumnDescription *row = engine.ADS_CreateTable.column(table, column);
    if (row && row->COL_NULL)
        return column;
    return "Isnull(" + column + "," + innerDefault(row) + ")";
}

// Identity and computed columns (read-only) are left out: the table assigns them itself.
CopyLists copyLists(const SchemaEngine &engine, std::string_view table, const DbResultSet &copy)
{
    CopyLists lists;
    for (const DbColumn &column : copy.columns()) {
        if (column.readOnly)
            continue;
        if (!lists.columns.empty()) {
            lists.columns += ",";
            lists.select += ",";
        }
        lists.columns += column.name;
        lists.select += selectItem(engine, table, column.name);
    }
    return lists;
}

void reportTransactionFailure(Context &ctx, std::string_view what, std::string_view table, const DbFailure &failure)
{
    _error(ctx, "Chyba u SQL prikazu",
           "Chyba u SQL prikazu " + std::string(what) + " " + std::string(table) + " / " + failure.message(), true);
}

// The constraint drops do not count, but one of them may have ended the transaction on the
// server (a deadlock victim is rolled back whole). The later steps would then run outside
// it and the table would come back without its rows.
bool transactionStillOpen(Context &ctx, const std::string &table)
{
    if (_SQLInt(ctx, *ctx.state.ADC_data, "SELECT @@TRANCOUNT") > 0)
        return true;
    _error(ctx, "Chyba u SQL prikazu",
           "Transakce přestavby tabulky " + table + " skončila na serveru předčasně, tabulka zůstává beze změny", true);
    return false;
}

// The five steps; each runs only while no earlier one failed.
bool runSteps(Context &ctx, SchemaEngine &engine, const std::string &table, const CopyLists &lists)
{
    DbConnection &data = *ctx.state.ADC_data;
    if (!_updateSqlWorkI(ctx, data,
                         "insert into #R_" + table + " ( " + lists.columns + ") \r\n select " + lists.select +
                             " from " + table))
        return false;
    ZrusConstraintTabulka(ctx, table);
    if (!transactionStillOpen(ctx, table))
        return false;
    if (!_updateSqlWorkI(ctx, data, "drop table " + table))
        return false;
    if (!_updateSqlWorkI(ctx, data, CreateTabulky(ctx, engine, table, false)))
        return false;
    if (!_updateSqlWorkI(ctx, data,
                         "insert into " + table + " ( " + lists.columns + ") \r\n select " + lists.columns +
                             " from #R_" + table))
        return false;
    return _updateSqlWorkI(ctx, data, "drop table #R_" + table);
}

} // namespace

bool rebuildTable(Context &ctx, SchemaEngine &engine, std::string_view tableName)
{
    RoutineTrace trace(ctx, "rebuildTable (TFrm_srvMain)");
    const std::string table(tableName);
    DbConnection &data = *ctx.state.ADC_data;
    _ExecSQL(ctx, data, CreateTabulky(ctx, engine, table, true));
    std::optional<DbResultSet> copy = _OpenSQL(ctx, data, "select * from #R_" + table);
    if (!copy)
        return false;
    const CopyLists lists = copyLists(engine, table, *copy);

    if (auto begun = data.beginTransaction(); !begun) {
        reportTransactionFailure(ctx, "BEGIN TRANSACTION", table, begun.error());
        return false;
    }
    if (!runSteps(ctx, engine, table, lists)) {
        if (auto rolledBack = data.rollback(); !rolledBack)
            reportTransactionFailure(ctx, "ROLLBACK TRANSACTION", table, rolledBack.error());
        return false;
    }
    if (auto committed = data.commit(); !committed) {
        reportTransactionFailure(ctx, "COMMIT TRANSACTION", table, committed.error());
        // Whatever the server kept open must not stay half-done.
        if (auto rolledBack = data.rollback(); !rolledBack)
            reportTransactionFailure(ctx, "ROLLBACK TRANSACTION", table, rolledBack.error());
        return false;
    }
    return true;
}

void rebuildTables(Context &ctx, SchemaEngine &engine, std::optional<DbResultSet> &tables, const std::string &logPrefix)
{
    if (!tables)
        return;
    for (; !tables->eof(); tables->next()) {
        const std::string name = tables->asString("TableName");
        engine.FDoplCon = false;
        _log(ctx, logPrefix + name, "0");
        engine.ADS_CreateTable.ensureOpen(ctx);
        // The rebuild puts the name into its statements unquoted, so it takes the
        // description's spelling, never the catalog's; a table the description does not
        // know cannot be built from it.
        const std::optional<std::string> described = engine.ADS_CreateTable.tableName(name);
        if (!described) {
            _log(ctx, "Tabulka " + name + " není v popisu tabulek, přegenerování vynechávám", "0");
            continue;
        }
        rebuildTable(ctx, engine, *described);
    }
}

} // namespace zuna::engine
