// Sample tables and the "Jen tabulky" load.
#include "engine/objects/sample_tables.h"

#include "database/connection_routines.h"
#include "database/sql_helpers.h"
#include "database/sql_quote.h"
#include "engine/objects/stored_script.h"
#include "engine/objects/version_scripts.h"
#include "engine/schema/constraints.h"
#include "engine/schema/name_literal.h"
#include "foundation/context.h"
#include "foundation/show_text.h"
#include "foundation/text_util.h"
#include "foundation/trace_log.h"
#include "foundation/trace_scope.h"

#include <algorithm>
#include <optional>

namespace zuna::engine {

namespace {

// Rows marked 'N' are left out, and PORADI sets the order in which VzoroveTabulky hands the rest
// to loadSampleTables. The query goes to the install connection, while the deletes, inserts and
// scripts it describes run on the data connection.
constexpr std::string_view kSampleTableQuery =
    "select TABLENAME, PORADI, AKCE, PODMINKA,SKRIPT,VERZE from REI_UPDATETABLE   where akce <> 'N'    order by poradi";

constexpr std::string_view kNotCreatedYet = "Ještě nejsou vytvořeny vzorové databáze, nelze je nahrávat ";
constexpr std::string_view kNoInstallDatabase =
    "Instalační databáze není v tomto spuštění obnovena ani připojena, vzorové tabulky nelze nahrát. "
    "Spusťte reinstalaci.";

// The columns an insert may name, from the catalog: the driver's updatable attribute is not
// to be trusted (the Microsoft driver answers "unknown").
std::optional<std::string> columnList(Context &ctx, const std::string &table)
{
    // The catalog is asked on the data connection, so the list describes the product table, not
    // its copy in the install database.
    std::optional<DbResultSet> columns = _OpenSQL(ctx, *ctx.state.ADC_data, insertableColumnsQuery(table));
    if (!columns)
        return std::nullopt;
    std::string list;
    for (; !columns->eof(); columns->next())
        list += (list.empty() ? "" : ",") + quoteIdentifier(columns->asString(0));
    // OBJECT_ID gives NULL for an unknown table, so the catalog query succeeds with no rows. That
    // case is reported here, because an empty list would produce an invalid "insert into [T] ( )".
    // The caller then leaves the rows alone, but the row's own script still runs.
    if (list.empty()) {
        _error(ctx, "Chyba u SQL prikazu", "Vzorová tabulka " + table + " v databázi neexistuje, přeskakuji ji", true);
        return std::nullopt;
    }
    return list;
}

std::string insertStatement(Context &ctx, const std::string &table, const std::string &columns,
                            const std::string &condition)
{
    // REI_AKTMODULY's copy carries its own name; the alias lets a condition name the
    // product table's columns for the copy as well.
    const std::string prefix = startsWith(toUpper(table), "REI_AKTMODULY") ? "" : "R_";
    // The same column list serves the insert and the select, so values are matched by name even if
    // the copy orders its columns differently. With table T1, columns [a],[b], install database X
    // and condition " where a > 5", the result is: insert into [T1] ( [a],[b]) select [a],[b] from
    // [X]..[R_T1] as [T1] where a > 5.
    return "insert into " + quoteIdentifier(table) + " ( " + columns + ") \r\n select " + columns + " from " +
           quoteIdentifier(ctx.state.FNAZEVINSTAL) + ".." + quoteIdentifier(prefix + table) + " as " +
           quoteIdentifier(table) + " " + condition;
}

void reportTransactionFailure(Context &ctx, std::string_view what, const std::string &table, const DbFailure &failure)
{
    _error(ctx, "Chyba u SQL prikazu",
           "Chyba u SQL prikazu " + std::string(what) + " " + table + " / " + failure.message(), true);
}

// Delete and insert together: a failing insert leaves the old rows in place.
void replaceRows(Context &ctx, const std::string &deleteSql, const std::string &insertSql, const std::string &table)
{
    DbConnection &data = *ctx.state.ADC_data;
    // Without a transaction nothing is deleted, since a later insert failure could no longer bring
    // the old rows back.
    if (auto begun = data.beginTransaction(); !begun) {
        reportTransactionFailure(ctx, "BEGIN TRANSACTION", table, begun.error());
        return;
    }
    // The short circuit skips the insert when the delete failed; either failure leads to the
    // rollback.
    if (!_updateSqlWorkI(ctx, data, deleteSql) || !_updateSqlWorkI(ctx, data, insertSql)) {
        if (auto rolledBack = data.rollback(); !rolledBack)
            reportTransactionFailure(ctx, "ROLLBACK TRANSACTION", table, rolledBack.error());
        return;
    }
    if (auto committed = data.commit(); !committed) {
        reportTransactionFailure(ctx, "COMMIT TRANSACTION", table, committed.error());
        // A failed commit may leave the transaction open on the shared data connection, and later
        // statements would then run inside it, hence the attempt to roll back.
        if (auto rolledBack = data.rollback(); !rolledBack)
            reportTransactionFailure(ctx, "ROLLBACK TRANSACTION", table, rolledBack.error());
    }
}

void handleRows(Context &ctx, const std::string &table, const std::string &action, const std::string &condition)
{
    if (action == "S")
        return;
    std::optional<std::string> columns = columnList(ctx, table);
    if (!columns)
        return;
    // The condition filters both the product table here and the copy in the insert, so rows
    // outside it survive a replacement. An empty condition replaces the whole table.
    const std::string deleteSql = "delete FROM " + quoteIdentifier(table) + " " + condition;
    const std::string insertSql = insertStatement(ctx, table, *columns, condition);
    if (action == "I")
        _updateSqlWorkI(ctx, *ctx.state.ADC_data, insertSql);
    else if (action == "D")
        _updateSqlWorkI(ctx, *ctx.state.ADC_data, deleteSql);
    else
        replaceRows(ctx, deleteSql, insertSql, table);
}

// One row of REI_UPDATETABLE that is due; false when its script's connection failed.
bool loadSampleTable(Context &ctx, DbResultSet &rows)
{
    const std::string table = trim(rows.asString("TABLENAME"));
    ctx.ui.setStatus("Doplnění vzorové tabulky " + table);
    const std::string action = toUpper(trim(rows.asString("AKCE")));
    const std::string podminka = rows.asString("PODMINKA");
    const std::string condition = trimView(podminka).empty() ? std::string() : " where " + podminka;
    handleRows(ctx, table, action, condition);

    const std::string script = rows.asString("SKRIPT");
    if (trimView(script).empty())
        return true;
    // An ordinary script failure lets the load go on with the next table; a lost connection ends
    // it, because nothing after it could run.
    if (runStoredScript(ctx, script, 0, false) == ScriptResult::ConnectionFailed)
        return false;
    ctx.pozice(ctx, 55);
    return true;
}

// The due rows; false when a script's connection failed.
bool loadSampleTables(Context &ctx, DbResultSet &rows, std::int64_t current)
{
    // Starting from the recorded version means the value written at the end can never be lower
    // than it.
    std::int64_t highest = current;
    const std::size_t n = rows.rows().size();
    std::size_t k = 1;
    for (; !rows.eof(); rows.next(), ++k) {
        const std::int64_t version = rows.asInt("VERZE");
        // Version 0 marks a row that is loaded on every run. With current 40 and versions 0, 38,
        // 45 and 42, the rows 0, 45 and 42 are loaded, 38 is skipped, and 45 is recorded.
        if (version == 0 || version > current) {
            highest = std::max(highest, version);
            if (!loadSampleTable(ctx, rows))
                return false;
        }
        ctx.pozice(ctx, 56 + static_cast<int>(10 * (k + 1) / n));
    }
    // The version is written once, after the loop. A connection failure returns earlier, so the
    // next run loads the same rows again.
    ZmenaVerze(ctx, kSampleTables, highest);
    return true;
}

bool connectTo(Context &ctx, const std::string &database)
{
    DbConnection *data = connectionOf(ctx, ConnectionRole::Data);
    if (!data)
        return false;
    // The data connection is shared and may still point at the previous database, so it is closed
    // before its connection string changes. After a failed connect it is not put back to the old
    // database.
    data->close();
    data->setConnectionString(Sestavuj(ctx, database));
    if (auto connected = connectWithHooks(ctx, *data, ConnectionRole::Data); !connected) {
        _error(ctx, "Chyba", "Nelze se připojit k databázi " + database + ": " + connected.error().message(), true);
        return false;
    }
    return true;
}

} // namespace

std::string_view sampleTableQuery()
{
    return kSampleTableQuery;
}

std::string insertableColumnsQuery(std::string_view table)
{
    // The name is bracket-quoted before it becomes a literal, so a dot inside it is not read as a
    // schema separator.
    return "select name from sys.columns where object_id = OBJECT_ID(" + nameLiteral(quoteIdentifier(table)) +
           ") and is_identity = 0 and is_computed = 0 and system_type_id <> 189 order by column_id";
}

bool VzoroveTabulky(Context &ctx, bool BezPoScript)
{
    TraceScope trace(ctx, "TFrm_srvMain.VzoroveTabulky");
    std::optional<DbResultSet> rows = _OpenSQL(ctx, *ctx.state.ADC_INSTAL, kSampleTableQuery);
    const std::int64_t current = _SQLInt(ctx, *ctx.state.ADC_data, "select max(verze) from T09Verze where poradi =4");
    _log(ctx, "Zjistil jsem cislo verze (pro tabulky-4)" + std::to_string(current), "0");
    // A negative value is treated as an unreadable version. The tables are then skipped, but the
    // after scripts below still run unless BezPoScript is set.
    if (current < 0) {
        // Without the recorded version every row would be replayed and the version lost.
        _error(ctx, "Chyba u SQL prikazu", "Nelze zjistit číslo verze vzorových tabulek, tabulky se nenahrají", true);
    } else {
        DbResultSet none;
        if (!loadSampleTables(ctx, rows ? *rows : none, current))
            return false;
    }
    if (BezPoScript)
        return true;
    _log(ctx, "Z-Script po", "0");
    if (!RunScript(ctx, kAfterScripts, 67, 71))
        return false;
    _log(ctx, "K-Script po", "0");
    return true;
}

void JenTabulky(Context &ctx, const std::vector<std::string> &selected)
{
    TraceScope trace(ctx, "TFrm_srvMain.B_JenTabulkyClick");
    DbConnection *install = ctx.state.ADC_INSTAL.get();
    if (!install || !install->connected()) {
        showText(ctx, kNoInstallDatabase, MsgDlgType::Warning);
        return;
    }
    // Each entry is handled on its own: one that is refused or cannot be connected does not stop
    // the ones after it.
    for (const std::string &entry : selected) {
        if (startsWith(entry, "Nová")) {
            showText(ctx, kNotCreatedYet, MsgDlgType::Information);
            continue;
        }
        ctx.ui.setCursor(CursorKind::Wait);
        ctx.state.FRei_databaze = entry;
        if (connectTo(ctx, entry)) {
            ctx.ui.setStatus(" Začátek instalace");
            // This call must come before the load and its counterpart after it, as tables are
            // emptied and filled one by one in PORADI order. The counterpart is not called when
            // the load lost its connection.
            NoCheckConstrainst(ctx);
            if (VzoroveTabulky(ctx, true))
                CheckConstrainst(ctx);
        }
        ctx.ui.setCursor(CursorKind::Default);
    }
}

} // namespace zuna::engine
