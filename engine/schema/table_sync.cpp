// kontrolaTab: the table phases and the order of all phases.
#include "engine/schema/table_sync.h"

#include "engine/schema/column_definition.h"
#include "engine/schema/column_snapshot.h"
#include "engine/schema/column_sync.h"
#include "engine/schema/constraints.h"
#include "foundation/trace_scope.h"
#include "engine/schema/schema_engine.h"
#include "engine/schema/table_rebuild.h"
#include "foundation/change_note.h"
#include "foundation/context.h"
#include "database/sql_helpers.h"
#include "database/sql_quote.h"
#include "foundation/trace_log.h"

namespace zuna::engine {

namespace {

void status(Context &ctx, const std::string &text)
{
    ctx.ui.setStatus(text);
}

void statusAndLog(Context &ctx, const std::string &text)
{
    status(ctx, text);
    _log(ctx, text, "0");
}

// Product tables that neither the description nor C09180 names: TableName as the log shows
// it (schema.[name]) and Quoted, both names quoted by the server, for the drop. An empty
// description lists nothing: it would otherwise drop every table.
std::string removedTablesQuery(const std::string &product)
{
    return "select TableName=S.name+'.['+T.name+']',ID=T.object_id,Quoted=QUOTENAME(S.name)+'.'+QUOTENAME(T.name) "
           "from " +
           product + ".sys.tables as T inner join " + product +
           ".sys.schemas as S on S.schema_id=T.schema_id inner join " + product +
           ".sys.database_principals as P on P.principal_id=S.principal_id where exists (select 1 from REI_TABULKY) "
           "and not exists (select 1 from REI_TABULKY as R where R.name COLLATE DATABASE_DEFAULT=T.name COLLATE "
           "DATABASE_DEFAULT) and not exists (select 1 from " +
           product +
           "..C09180 as C where C.name COLLATE DATABASE_DEFAULT=T.name COLLATE DATABASE_DEFAULT) order by T.name ";
}

void dropRemovedTables(Context &ctx, SchemaEngine &engine)
{
    engine.FDoplCon = false;
    statusAndLog(ctx, "Mažu zrušené tabulky ");
    std::optional<DbResultSet> tables =
        _OpenSQL(ctx, *ctx.state.ADC_INSTAL, removedTablesQuery(quoteIdentifier(ctx.state.FRei_databaze)));
    ctx.pozice(ctx, 29);
    if (!tables)
        return;
    for (; !tables->eof(); tables->next()) {
        // object_id() resolves only the quoted form: a name like a]b must reach it as [a]]b].
        const std::string quoted = tables->asString("Quoted");
        ZrusConstraintTabulka(ctx, quoted);
        const bool dropped = _updateSqlWorkI(ctx, *ctx.state.ADC_data, "drop table " + quoted);
        _log(ctx, "Ruším tabulku " + tables->asString("TableName"), "0");
        ctx.noteChange(ctx, {ChangeNote::Kind::TableDropped, tables->asString("TableName"), {}, 0, !dropped});
    }
}

void addMissingTables(Context &ctx, SchemaEngine &engine)
{
    ctx.pozice(ctx, 31);
    status(ctx, "Přidávám neexistující tabulky ");
    std::optional<DbResultSet> tables =
        _OpenSQL(ctx, *ctx.state.ADC_INSTAL,
                 "select name,id from REI_TABULKY  as R  where not exists (select name from " +
                     quoteIdentifier(ctx.state.FRei_databaze) +
                     "..sysobjects as S where xtype = 'U' and S.name COLLATE SQL_Czech_CP1250_CI_AS = R.name COLLATE "
                     "SQL_Czech_CP1250_CI_AS) " +
                     " order by name ");
    ctx.pozice(ctx, 32);
    if (!tables)
        return;
    for (; !tables->eof(); tables->next()) {
        const std::string table = tables->asString("name");
        const bool added = _updateSqlWorkI(ctx, *ctx.state.ADC_data, CreateTabulky(ctx, engine, table, false));
        _log(ctx, "Přidávám tabulku " + table, "0");
        ctx.noteChange(ctx, {ChangeNote::Kind::TableAdded, table, {}, 0, !added});
    }
}

// Dropping and re-adding columns uses up column ids; past 20000 the table is rebuilt. A
// rebuild would drop the customer's own columns of a listed table: those are left alone.
void rebuildBigColumnIdTables(Context &ctx, SchemaEngine &engine)
{
    std::optional<DbResultSet> tables =
        _OpenSQL(ctx, *ctx.state.ADC_data,
                 "select TableName=name,max_column_id_used  FROM sys.tables  T  where T.max_column_id_used>20000 "
                 " and not exists (select 1 from C09180 as C where C.name = T.name) order by TableName ");
    rebuildTables(ctx, engine, tables, "Přegenerování tabulky ");
}

void takeColumnSnapshot(Context &ctx, SchemaEngine &engine)
{
    ctx.pozice(ctx, 35);
    status(ctx, "Přidávám neexistující sloupce ");
    engine.FDoplCon = true;
    _updateSqlWorkI(ctx, *ctx.state.ADC_data,
                    "select * into ##SloupceA from " + quoteIdentifier(ctx.state.FNAZEVINSTAL) +
                        "..rei_sloupce where Tablename = '1'");
    AktSloupce(ctx);
    ctx.pozice(ctx, 37);
}

// A description without any column would drop every column of every table: a damaged
// install database, not a product without tables.
bool descriptionIsEmpty(Context &ctx, SchemaEngine &engine)
{
    if (!engine.ADS_CreateTable.ensureOpen(ctx) || !engine.ADS_CreateTable.empty())
        return false;
    _error(ctx, "Chyba instalační databáze",
           "Popis sloupců REI_SLOUPCE v instalační databázi je prázdný, tabulky a sloupce se nemění", true);
    return true;
}

} // namespace

void kontrolaTab(Context &ctx, SchemaEngine &engine)
{
    TraceScope trace(ctx, "TFrm_srvMain.kontrolaTab");
    DbConnection &data = *ctx.state.ADC_data;
    if (descriptionIsEmpty(ctx, engine))
        return;

    dropRemovedTables(ctx, engine);
    addMissingTables(ctx, engine);

    ctx.pozice(ctx, 33);
    _updateSqlWorkI(ctx, data, "if object_ID(" + quoteLiteral("tempdb..##sloupceA") + ")<>0 drop table ##SloupceA");
    _log(ctx, " Verze " + std::to_string(ctx.state.FVerze), "0");
    statusAndLog(ctx, "Přegenerování tabulek pro velký ColID");
    rebuildBigColumnIdTables(ctx, engine);

    takeColumnSnapshot(ctx, engine);
    dropRemovedColumns(ctx, engine);
    alterChangedColumns(ctx, engine);
    addMissingColumns(ctx, engine);
    repairNullability(ctx, engine);

    _updateSqlWorkI(ctx, data, "drop table ##SloupceA");
}

} // namespace zuna::engine
