// Switching the constraints of the product database off and on, and the targeted drops.
#include "engine/schema/constraints.h"

#include "engine/schema/constraint_capture.h"
#include "engine/schema/name_literal.h"
#include "foundation/trace_scope.h"
#include "engine/schema/schema_engine.h"
#include "foundation/context.h"
#include "database/sql_helpers.h"
#include "database/sql_quote.h"
#include "foundation/trace_log.h"

namespace zuna::engine {

namespace {

// Catalog names are quoted on the server (QUOTENAME) so that no name can change a statement.
constexpr std::string_view kInvalidConstraintsQuery =
    "SELECT Prikaz = CASE WHEN TYP = 'IX' THEN ' DROP INDEX '+QUOTENAME(TABULKANAZEV)+'.'+QUOTENAME(NAZEV)\r\n"
    "               ELSE ' ALTER TABLE '+QUOTENAME(TABULKANAZEV)+' DROP CONSTRAINT '+QUOTENAME(NAZEV)\r\n"
    " END,NAZEV,TABULKANAZEV  FROM rei_Constraints_data CD where not exists(select 1 FROM rei_Constraints C "
    "where C.NAZEV = CD.NAZEV and C.TYP=CD.TYP and C.SQLPRIKAZ = CD.SQLPRIKAZ)  order by PORADI desc ";

// Only name and kind are compared here, not the statement, so an object that exists under the same
// name and kind counts as present whatever its text. The ascending PORADI puts keys (1 in the
// capture's numbering) ahead of foreign keys (3), because a foreign key can be created only once
// the key it references exists.
constexpr std::string_view kMissingConstraintsQuery =
    "SELECT Prikaz = SQLPRIKAZ,NAZEV,TABULKANAZEV   FROM rei_Constraints CD where not exists(select 1 FROM "
    "REI_CONSTRAINTS_DATA C where C.NAZEV = CD.NAZEV and C.TYP=CD.TYP )  order by PORADI ";

constexpr std::string_view kUserTablesQuery = "select Name,xtype from sysobjects where (XTYPE = 'U') ";

// Runs the statement in column Prikaz of every row, logging prefix + NAZEV + " na tabulce " + table.
void runListedStatements(Context &ctx, std::string_view query, const std::string &logPrefix)
{
    // The list is read on the install connection while its statements run on the data connection,
    // so the open result and the executed commands do not share one connection. When the query
    // yields no result, no statement runs.
    std::optional<DbResultSet> rows = _OpenSQL(ctx, *ctx.state.ADC_INSTAL, query);
    if (!rows)
        return;
    for (; !rows->eof(); rows->next()) {
        _log(ctx, logPrefix + rows->asString("NAZEV") + " na tabulce " + rows->asString("TABULKANAZEV"), "0");
        _updateSqlWorkI(ctx, *ctx.state.ADC_data, rows->asString("Prikaz"));
    }
}

// Runs the first column of every row of the query as a statement; with logEach, logs it first.
void runFirstColumns(Context &ctx, const std::string &query, bool logEach)
{
    DbConnection &data = *ctx.state.ADC_data;
    std::optional<DbResultSet> rows = _OpenSQL(ctx, data, query);
    if (!rows)
        return;
    for (; !rows->eof(); rows->next()) {
        // The value is taken by position because the queries passed in build a single expression
        // without a column alias.
        const std::string statement = rows->asString(0);
        if (logEach)
            _log(ctx, statement, "0");
        _updateSqlWorkI(ctx, data, statement);
    }
}

void forEachUserTable(Context &ctx, std::string_view action)
{
    DbConnection &data = *ctx.state.ADC_data;
    std::optional<DbResultSet> rows = _OpenSQL(ctx, data, kUserTablesQuery);
    if (!rows)
        return;
    for (; !rows->eof(); rows->next())
        _updateSqlWorkI(ctx, data,
                        "ALTER TABLE " + quoteIdentifier(rows->asString("Name")) + " " + std::string(action));
}

} // namespace

void VymazNeplatneConstraints(Context &ctx)
{
    _log(ctx, "Z-VymazNeplatneConstraints", "0");
    // The target must match in name, kind and statement for an object to survive. A captured check
    // constraint with a NULL statement equals no target text, so it is listed for dropping too.
    runListedStatements(ctx, kInvalidConstraintsQuery, "Ruším constraint ");
    _log(ctx, "K-VymazNeplatneConstraints", "0");
}

void VypniConstraints(Context &ctx, SchemaEngine &engine)
{
    TraceScope trace(ctx, "TFrm_srvMain.VypniConstraints");
    // The capture must come first, since the drop that follows compares the target list with the
    // captured rows and not with the live catalog.
    Natahniconstraints(ctx);
    VymazNeplatneConstraints(ctx);
    // The index list is opened only after the drops, so it does not offer indexes that were just
    // removed to ZrusIndexNaSloupcich.
    engine.ADS_Index.open(ctx);
    _updateSqlWorkI(ctx, *ctx.state.ADC_data, "EXEC sp_msforeachtable \"ALTER TABLE ? NOCHECK CONSTRAINT all\"");
}

void ZapniConstraints(Context &ctx)
{
    TraceScope trace(ctx, "TFrm_srvMain.ZapniConstraints");
    // The database is captured again because objects may have been dropped since the previous
    // capture. One that has gone, such as a key removed by ZrusConstraintTabulka, is then absent
    // from the captured rows and is created from the target list.
    Natahniconstraints(ctx);
    runListedStatements(ctx, kMissingConstraintsQuery, "Zakládám constraint ");
    // Enabling comes after the creation so that it covers both old and new constraints. Without
    // WITH CHECK, SQL Server enforces them for later writes and does not validate the rows already
    // stored.
    _updateSqlWorkI(ctx, *ctx.state.ADC_data, "EXEC sp_msforeachtable \"ALTER TABLE ? CHECK CONSTRAINT all\"");
}

// The order of the three steps matters: SQL Server refuses to drop a primary or unique key while a
// foreign key references it, so the foreign keys of other tables go before the last pass. That
// pass reads a view with one row per constrained column, and DISTINCT reduces a key over three
// columns to one drop statement.
void ZrusConstraintTabulka(Context &ctx, std::string_view Tabulka)
{
    TraceScope trace(ctx, "TFrm_srvMain.ZrusConstraintTabulka");
    _log(ctx, "Ruším constraint nad tabulkou " + std::string(Tabulka), "0");
    const std::string table = nameLiteral(Tabulka);
    _updateSqlWorkI(ctx, *ctx.state.ADC_data, "exec sp_MSdropconstraints " + table);
    // Foreign keys of other tables that point at this table.
    runFirstColumns(ctx,
                    "SELECT 'ALTER TABLE ' +  QUOTENAME(OBJECT_SCHEMA_NAME(parent_object_id))+'.' + "
                    "QUOTENAME(OBJECT_NAME(parent_object_id))+ ' DROP CONSTRAINT ' + QUOTENAME(name)"
                    "FROM sys.foreign_keys WHERE referenced_object_id = object_id(" +
                        table + ")",
                    false);
    // Whatever constraint of the table the system procedure left.
    runFirstColumns(
        ctx,
        "SELECT distinct 'ALTER TABLE '+  QUOTENAME(TABLE_NAME)+ '  DROP CONSTRAINT '+ "
        "QUOTENAME(CONSTRAINT_NAME) FROM [INFORMATION_SCHEMA].[CONSTRAINT_COLUMN_USAGE] where TABLE_NAME = " +
            table,
        true);
}

// NOCHECK affects foreign keys and check constraints only; primary keys, unique constraints and
// defaults stay in force.
void NoCheckConstrainst(Context &ctx)
{
    TraceScope trace(ctx, "TFrm_srvMain.NoCheckConstrainst");
    forEachUserTable(ctx, "nocheck constraint all");
}

void CheckConstrainst(Context &ctx)
{
    TraceScope trace(ctx, "TFrm_srvMain.CheckConstrainst");
    forEachUserTable(ctx, "check constraint all");
}

} // namespace zuna::engine
