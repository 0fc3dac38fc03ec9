// Table rebuild through the copy table "#R_" + table.
#include "engine/schema/table_rebuild.h"

#include "engine/schema/column_definition.h"
#include "engine/schema/constraints.h"
#include "engine/schema/name_literal.h"
#include "foundation/trace_scope.h"
#include "engine/schema/schema_engine.h"
#include "foundation/change_note.h"
#include "foundation/context.h"
#include "database/sql_helpers.h"
#include "foundation/text_util.h"
#include "foundation/trace_log.h"

namespace zuna::engine {

namespace {

struct CopyLists {
    std::string columns; // the column names
    std::string select;  // the same columns, NULLs of NOT NULL columns replaced by the default
    bool identity = false; // an identity column is among them
};

// The default as stored, without its enclosing parentheses: ((0)) gives (0).
std::string innerDefault(const std::string &stored)
{
    return stored.size() < 2 ? std::string() : stored.substr(1, stored.size() - 2);
}

// A column without a default is selected as it is: a NULL in it fails the insert, which
// rolls the rebuild back (an empty Isnull argument would fail every rebuild of the table).
std::string selectItem(const ColumnDescription *row, const std::string &column)
{
    if (!row || row->COL_NULL || !row->DEFAULTTEXT)
        return column;
    return "Isnull(" + column + "," + innerDefault(*row->DEFAULTTEXT) + ")";
}

// The server fills a rowversion column itself and refuses a value for it (error 273).
bool rowversion(const ColumnDescription &row)
{
    return equalsNoCase(row.COL_TYPENAME, "timestamp") || equalsNoCase(row.COL_TYPENAME, "rowversion");
}

// The description, which made the copy table, says which columns are computed or
// rowversion: those are left out. Identity columns are copied with their values. The
// driver's read-only flag is not asked: drivers differ in it.
CopyLists copyLists(const SchemaEngine &engine, std::string_view table, const DbResultSet &copy)
{
    CopyLists lists;
    for (const DbColumn &column : copy.columns()) {
        const ColumnDescription *row = engine.ADS_CreateTable.column(table, column.name);
        if (row && (row->iscomputed != 0 || rowversion(*row)))
            continue;
        if (!lists.columns.empty()) {
            lists.columns += ",";
            lists.select += ",";
        }
        lists.columns += column.name;
        lists.select += selectItem(row, column.name);
        lists.identity = lists.identity || (row && row->COL_IDENTITY);
    }
    return lists;
}

void reportTransactionFailure(Context &ctx, std::string_view what, std::string_view table, const DbFailure &failure)
{
    _error(ctx, "Chyba u SQL prikazu",
           "Chyba u SQL prikazu " + std::string(what) + " " + std::string(table) + " / " + failure.message(), true);
}

// The steps inside the transaction, each only while no earlier one failed.
class RebuildSteps {
  public:
    RebuildSteps(Context &ctx, SchemaEngine &engine, const std::string &table, const CopyLists &lists)
        : m_ctx(ctx), m_engine(engine), m_table(table), m_lists(lists)
    {
    }

    bool run()
    {
        if (!copyRows("#R_" + m_table, m_lists.select, m_table))
            return false;
        ZrusConstraintTabulka(m_ctx, m_table);
        // The constraint drops do not count, but one of them may have been a deadlock
        // victim: the server then rolled the whole transaction back, the copy is empty and
        // the next statement opened a new transaction (the drivers run in implicit-
        // transaction mode, so @@TRANCOUNT still reads 1). Only a copy that holds every
        // row of the table lets the drop go on.
        if (!sameRowCount())
            return false;
        if (!execute("drop table " + m_table) || !execute(CreateTabulky(m_ctx, m_engine, m_table, false)))
            return false;
        if (!copyRows(m_table, m_lists.columns, "#R_" + m_table) || !sameRowCount())
            return false;
        return execute("drop table #R_" + m_table);
    }

    // A failed step may leave identity inserts on for the session, which the rollback does
    // not undo.
    void cleanUp()
    {
        if (!m_identityInsertOn.empty())
            identityInsert(m_identityInsertOn, false);
    }

  private:
    bool execute(const std::string &sql) { return _updateSqlWorkI(m_ctx, *m_ctx.state.ADC_data, sql); }

    bool identityInsert(const std::string &target, bool on)
    {
        if (!execute("SET IDENTITY_INSERT " + target + (on ? " ON" : " OFF")))
            return false;
        m_identityInsertOn = on ? target : std::string();
        return true;
    }

    // One table at a time may take identity values in a session: on for the insert only.
    bool copyRows(const std::string &target, const std::string &selectList, const std::string &source)
    {
        if (m_lists.identity && !identityInsert(target, true))
            return false;
        if (!execute("insert into " + target + " ( " + m_lists.columns + ") \r\n select " + selectList + " from " +
                     source))
            return false;
        return !m_lists.identity || identityInsert(target, false);
    }

    bool sameRowCount()
    {
        if (_SQLInt(m_ctx, *m_ctx.state.ADC_data,
                    "SELECT CASE WHEN (SELECT COUNT_BIG(*) FROM #R_" + m_table + ")=(SELECT COUNT_BIG(*) FROM " +
                        m_table + ") THEN 1 ELSE 0 END") == 1)
            return true;
        _error(m_ctx, "Chyba u SQL prikazu",
               "Přestavba tabulky " + m_table + ": kopie #R_" + m_table +
                   " nemá stejný počet řádků jako tabulka (transakce mohla skončit na serveru předčasně), změny se "
                   "vracejí zpět",
               true);
        return false;
    }

    Context &m_ctx;
    SchemaEngine &m_engine;
    const std::string &m_table;
    const CopyLists &m_lists;
    std::string m_identityInsertOn;
};

} // namespace

bool rebuildTable(Context &ctx, SchemaEngine &engine, std::string_view tableName)
{
    TraceScope trace(ctx, "rebuildTable (TFrm_srvMain)");
    const std::string table(tableName);
    DbConnection &data = *ctx.state.ADC_data;
    // A copy left by an earlier rebuild of this table that was rolled back.
    _ExecSQL(ctx, data,
             "if object_id(" + nameLiteral("tempdb..#R_" + table) + ") is not null drop table #R_" + table);
    _ExecSQL(ctx, data, CreateTabulky(ctx, engine, table, true));
    std::optional<DbResultSet> copy = _OpenSQL(ctx, data, "select * from #R_" + table);
    if (!copy)
        return false;
    const CopyLists lists = copyLists(engine, table, *copy);

    if (auto begun = data.beginTransaction(); !begun) {
        reportTransactionFailure(ctx, "BEGIN TRANSACTION", table, begun.error());
        return false;
    }
    RebuildSteps steps(ctx, engine, table, lists);
    if (!steps.run()) {
        steps.cleanUp();
        if (auto rolledBack = data.rollback(); !rolledBack)
            reportTransactionFailure(ctx, "ROLLBACK TRANSACTION", table, rolledBack.error());
        return false;
    }
    // A commit that fails has been rolled back by the connection.
    if (auto committed = data.commit(); !committed) {
        reportTransactionFailure(ctx, "COMMIT TRANSACTION", table, committed.error());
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
        const bool rebuilt = rebuildTable(ctx, engine, *described);
        ctx.noteChange(ctx, {ChangeNote::Kind::TableRebuilt, *described, {}, 0, !rebuilt});
    }
}

} // namespace zuna::engine
