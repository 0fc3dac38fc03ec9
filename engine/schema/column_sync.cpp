// The column phases of the table synchronization. Queries compare the description
// (install connection) with the snapshot ##SloupceA; changes run on the data connection.
#include "engine/schema/column_sync.h"

#include "engine/schema/column_definition.h"
#include "engine/schema/column_snapshot.h"
#include "engine/schema/constraints.h"
#include "engine/schema/name_literal.h"
#include "engine/schema/schema_engine.h"
#include "engine/schema/table_rebuild.h"
#include "foundation/change_note.h"
#include "foundation/context.h"
#include "database/sql_helpers.h"
#include "database/sql_quote.h"
#include "foundation/text_util.h"
#include "foundation/trace_log.h"

#include <map>
#include <utility>

namespace zuna::engine {

namespace {

// The same pairing of snapshot and description as the list of removed columns.
constexpr std::string_view kNoDescribedColumn =
    " REI_Sloupce  as R where  S.TableName collate database_default = R.TableName collate database_default and "
    "R.Col_name collate database_default = S.Col_name collate database_default and R.isComputed = 0) ";

std::string productPrefix(const Context &ctx)
{
    // The two dots leave out the schema, so the server uses the default one. The prefix is needed
    // because the comparing queries run on the install connection, whose own database is another
    // one.
    return quoteIdentifier(ctx.state.FRei_databaze) + "..";
}

// Tables the customer keeps for itself (C09180) get no column added and no rebuild, also
// when the description names them: either would change or drop the customer's columns.
std::string notCustomerTable(const Context &ctx)
{
    // The text opens with "and" and names the alias R, so it fits only after a condition in a
    // query that reads the description as R.
    return " and not exists (select 1 from " + productPrefix(ctx) +
           "C09180 as C where C.name collate database_default = R.TableName collate database_default) ";
}

DbConnection &data(Context &ctx)
{
    return *ctx.state.ADC_data;
}

bool execute(Context &ctx, const std::string &sql)
{
    return _updateSqlWorkI(ctx, data(ctx), sql);
}

void note(Context &ctx, ChangeNote::Kind kind, const std::string &table, const std::string &column, bool done)
{
    // The outcome is stored inverted: the last field of the note is true when the change did not
    // succeed.
    ctx.noteChange(ctx, {kind, table, column, 0, !done});
}

// Drops the default constraint bound to the column, whatever its name.
std::string dropDefaultScript(const std::string &table, const std::string &column)
{
    // The name is looked up in the catalog of the current database, so the script must run on the
    // data connection. A column without a default leaves @DEFAULT null and the script does
    // nothing. alterColumn puts its ALTER statements behind this text in the same batch.
    return "DECLARE @TABULKA NVarChar(200),\r\n @SLOUPEC NVarChar(200), \r\n @DEFAULT NVarChar(200) \r\n select "
           "@TABULKA = " +
           nameLiteral(table) + ",\r\n @SLOUPEC = " + nameLiteral(column) +
           "\r\n SELECT @DEFAULT=d.name \r\n FROM sys.default_constraints AS d \r\n INNER JOIN sys.columns AS c \r\n"
           " ON d.parent_object_id = c.object_id \r\n AND d.parent_column_id = c.column_id \r\n"
           " WHERE d.parent_object_id = OBJECT_ID(@TABULKA, N'U') \r\n AND c.name = @SLOUPEC \r\n"
           " if @DEFAULT is not null \r\n begin \r\n"
           " DECLARE @S NVarChar(max) = 'ALTER TABLE '+@TABULKA+' DROP CONSTRAINT '+QUOTENAME(@DEFAULT) \r\n"
           " print @S \r\n exec (@S) \r\n end ";
}

// The captured default names by upper-case table and column, the first row of a pair kept
// as a scan of the rows finds it: one pass over the capture for the phase, not one a column.
using DefaultNames = std::map<std::pair<std::string, std::string>, std::string>;

DefaultNames defaultNames(std::optional<DbResultSet> &defaults)
{
    DefaultNames names;
    // Without a result the map stays empty and defaultName falls back to the DF_ form for each
    // column.
    if (!defaults)
        return names;
    // With the rows (Tab, Col, A) and (TAB, COL, B) both keys become TAB and COL, and try_emplace
    // keeps A.
    for (defaults->first(); !defaults->eof(); defaults->next())
        names.try_emplace({toUpper(defaults->asString("TABULKANAZEV")), toUpper(defaults->asString("SLOUPEC_DEFAULT"))},
                          defaults->asString("NAZEV"));
    return names;
}

// The captured name of the column's default (kept when the database had one), else DF_t_c.
std::string defaultName(const DefaultNames &defaults, const std::string &table, const std::string &column)
{
    // The key is built in upper case just as in defaultNames; changing one side alone would make
    // the captured names unfindable.
    if (const auto found = defaults.find({toUpper(table), toUpper(column)}); found != defaults.end())
        return quoteIdentifier(found->second);
    return "DF_" + table + "_" + column;
}

// Text for the log only, joined without separators: numeric, 9, 18 and 2 give "numeric9182". The
// suffix chooses which side of the pair is read.
std::string declaration(const DbResultSet &pair, std::string_view suffix)
{
    std::string text;
    for (const char *field : {"COL_TYPENAME", "COL_LEN", "COL_PREC", "COL_SCALE"})
        text += pair.asString(std::string(field) + std::string(suffix));
    return text;
}

// A computed column's expression cannot be changed by ALTER COLUMN, so the column is dropped and
// added anew, which moves it to the end of the table. Indexes go first, as the server refuses to
// drop a column that an index uses. The change is noted as done only when both statements
// succeeded.
void recreateComputedColumn(Context &ctx, SchemaEngine &engine, const std::string &table, const std::string &column,
                            const ColumnDescription *row)
{
    ZrusIndexNaSloupcich(ctx, engine, table, column);
    const bool dropped = execute(ctx, "ALTER TABLE " + table + " drop column " + column);
    const bool added = execute(ctx, "ALTER TABLE " + table + " ADD " + FieldCalc(engine, row));
    note(ctx, ChangeNote::Kind::ColumnChanged, table, column, dropped && added);
}

void alterColumn(Context &ctx, SchemaEngine &engine, const DbResultSet &pair, const DefaultNames &defaults)
{
    const std::string table = pair.asString("TableName");
    const std::string column = pair.asString("COL_NAME");
    // With FDoplCon off, FieldCalc writes no inline default, which ALTER COLUMN does not accept;
    // the batch below adds the default as a statement of its own.
    engine.FDefault = false;
    engine.FDoplCon = false;
    const ColumnDescription *row = engine.ADS_CreateTable.column(table, column);
    if (row && row->iscomputed == 1) {
        recreateComputedColumn(ctx, engine, table, column, row);
        return;
    }
    // In the pair the fields without a suffix come from the snapshot and those with _OLD from the
    // description. The original declaration is therefore read with the empty suffix and the new
    // one with _OLD.
    _log(ctx,
         "Rozdíl v tabulce " + table + " sloupci " + column + "\r\npůvodní deklarace " + declaration(pair, "") +
             "   na novou          " + declaration(pair, "_OLD"),
         "0");
    // This view covers key, unique, foreign key and check constraints but not defaults, which is
    // why the batch drops the default itself. The removal is given only the table, not the column.
    if (_SQLInt(
            ctx, data(ctx),
            "SELECT CASE WHEN EXISTS(select 1 FROM [INFORMATION_SCHEMA].[CONSTRAINT_COLUMN_USAGE] where TABLE_NAME = " +
                nameLiteral(table) + " and COLUMN_NAME = " + nameLiteral(column) + ") THEN 1 ELSE 0 END") == 1)
        ZrusConstraintTabulka(ctx, table);
    // An index on the column would block the change of its type, so it has to go before the batch
    // runs.
    ZrusIndexNaSloupcich(ctx, engine, table, column);
    std::string batch =
        dropDefaultScript(table, column) + "\r\n\r\n ALTER TABLE " + table + " ALTER COLUMN " + FieldCalc(engine, row);
    // Only a NOT NULL column gets its default back in this batch; a nullable one is left without
    // it. The drop, the change and the new default share one batch and so one result in the note.
    if (row && row->DEFAULTTEXT && !row->COL_NULL)
        batch += "\r\nALTER TABLE " + table + " ADD CONSTRAINT " + defaultName(defaults, table, column) + " default " +
                 *row->DEFAULTTEXT + " FOR " + column;
    note(ctx, ChangeNote::Kind::ColumnChanged, table, column, execute(ctx, batch));
}

} // namespace

// A column described as computed does not count as described here, so it is dropped even though
// the description has it. Its row leaves the snapshot as well, and addMissingColumns then finds it
// absent and adds it again with the described expression.
void dropRemovedColumns(Context &ctx, SchemaEngine &engine)
{
    ctx.ui.setStatus("Ruším neexistující sloupce ");
    // The list's own condition, evaluated again where the list was made (the install
    // connection, with its collation), so that the delete takes exactly the listed rows.
    const std::string removed = "from " + productPrefix(ctx) + "##SloupceA as S " +
                                " where not exists (select Col_name from " + std::string(kNoDescribedColumn);
    std::optional<DbResultSet> columns =
        _OpenSQL(ctx, *ctx.state.ADC_INSTAL,
                 "select TableName,Table_ID,Col_name,Col_ID " + removed + " order by TableName,Col_name ");
    ctx.pozice(ctx, 38);
    if (columns && columns->rowCount() > 0) {
        for (; !columns->eof(); columns->next()) {
            const std::string table = columns->asString("TableName");
            const std::string column = columns->asString("Col_name");
            // The indexes on the column must go first, or the server refuses the drop.
            ZrusIndexNaSloupcich(ctx, engine, table, column);
            _log(ctx, "Ruším sloupec " + column + " v tabulce " + table, "0");
            note(ctx, ChangeNote::Kind::ColumnDropped, table, column,
                 execute(ctx, "ALTER TABLE " + quoteIdentifier(table) + " drop column " + quoteIdentifier(column)));
        }
        // The snapshot no longer lists the dropped columns.
        _updateSqlWorkI(ctx, *ctx.state.ADC_INSTAL, "delete S " + removed);
    }
    ctx.pozice(ctx, 39);
}

// Compares type, length, precision, scale and the change from computed to plain; nullability is
// left to repairNullability. A described length of 50 against 20 in the product lists the column.
void alterChangedColumns(Context &ctx, SchemaEngine &engine)
{
    ctx.ui.setStatus("Zjišťuji rozdíly v deklaraci jednotlivých sloupců ");
    // Read before any column is altered, because alterColumn drops the defaults whose names are
    // needed to create them again.
    std::optional<DbResultSet> defaults =
        _OpenSQL(ctx, *ctx.state.ADC_INSTAL,
                 "select NAZEV,TABULKANAZEV,SLOUPEC_DEFAULT FROM REI_CONSTRAINTS_DATA where PORADI = 3");
    // Here S is the description and A the snapshot, while in the other queries of this phase S is
    // the snapshot. A null on either side makes its comparison unknown, so that test alone does
    // not list the column.
    std::optional<DbResultSet> pairs = _OpenSQL(
        ctx, *ctx.state.ADC_INSTAL,
        "select S.TableName,S.COL_NAME,S.COL_TYPENAME as COL_TYPENAME_OLD, A.COL_TYPENAME,S.COL_LEN as COL_LEN_Old,"
        "S.COL_PREC as COL_PREC_Old, S.COL_SCALE as COL_SCALE_Old,A.COL_TYPENAME,A.COL_LEN,A.COL_PREC,A.COL_SCALE "
        "from REI_SLOUPCE S inner join " +
            productPrefix(ctx) + "##SloupceA A on (S.TableName=A.TableName and S.Col_Name = A.Col_Name) " +
            "where S.COL_TYPENAME collate database_default <>A.COL_TYPENAME collate database_default or "
            "A.Col_LEN <> S.Col_Len or A.COL_PREC <> S.Col_Prec or A.COL_SCALE <> S.COL_Scale or " +
            "/*((isnull(S.VYPOCET,'') collate database_default<>isnull(A.VYPOCET,'') collate database_default )) "
            "or*/ (A.iscomputed <> S.isComputed and S.IsComputed = 0)");
    if (pairs && pairs->rowCount() > 0) {
        engine.ADS_CreateTable.ensureOpen(ctx);
        const DefaultNames names = defaultNames(defaults);
        for (; !pairs->eof(); pairs->next())
            alterColumn(ctx, engine, *pairs, names);
    }
    ctx.pozice(ctx, 41);
}

void addMissingColumns(Context &ctx, SchemaEngine &engine)
{
    ctx.ui.setStatus("Přidávám neexistující sloupce");
    // A NOT NULL column can be added to a table with rows only if a default supplies their values,
    // so FieldCalc has to write it inline. The switch stays on when the method returns.
    engine.FDoplCon = true;
    // Sorting by col_ID adds the new columns of a table in the order of the description. A column
    // that the snapshot holds as computed does not count as present.
    std::optional<DbResultSet> columns = _OpenSQL(
        ctx, *ctx.state.ADC_INSTAL,
        "select TableName,Table_ID,Col_name,Col_ID from REI_Sloupce  as R  where not exists (select Col_name from " +
            productPrefix(ctx) +
            "##SloupceA as S where  S.TableName collate database_default = R.TableName collate database_default and "
            "R.Col_name collate database_default = S.Col_name collate database_default and IsComputed = 0 ) " +
            notCustomerTable(ctx) + " order by R.TableName,R.col_ID /*Col_name*/ ");
    ctx.pozice(ctx, 42);
    if (columns && columns->rowCount() > 0) {
        engine.ADS_CreateTable.ensureOpen(ctx);
        for (; !columns->eof(); columns->next()) {
            const std::string table = columns->asString("TableName");
            const std::string column = columns->asString("Col_name");
            // Reset for each column, since FieldCalc only turns it on: otherwise one column with a
            // default would make the following ones drop a constraint they do not have.
            engine.FDefault = false;
            const bool added = execute(
                ctx, "ALTER TABLE " + table + " ADD " + FieldCalc(engine, engine.ADS_CreateTable.column(table, column)));
            // The inline default only filled the existing rows; the lasting one comes with
            // the constraints at the end of the run.
            if (engine.FDefault)
                execute(ctx, "ALTER TABLE " + table + " drop CONSTRAINT DF_" + table + "_" + column);
            _log(ctx, "Přidávám sloupec " + column + " v tabulce " + table, "0");
            note(ctx, ChangeNote::Kind::ColumnAdded, table, column, added);
        }
    }
    ctx.pozice(ctx, 50);
}

// Finds tables where a described column has no counterpart with the same nullability and hands
// them to the rebuild. Cena described as NOT NULL but nullable in the product has no match, so its
// table is listed; a column missing altogether lists it too.
void repairNullability(Context &ctx, SchemaEngine &engine)
{
    ctx.ui.setStatus("Kontroluji null hodnoty a jejich doplnění");
    _log(ctx, "Kontroluji null hodnoty a jejich doplnění", "0");
    // The snapshot still shows the state before the columns were altered and added, so it has to
    // be read anew before the comparison.
    AktSloupce(ctx);
    // Grouping names a table once however many of its columns differ, so it is rebuilt once.
    // Computed columns are left out, as their nullability follows from the expression.
    std::optional<DbResultSet> tables = _OpenSQL(
        ctx, *ctx.state.ADC_INSTAL,
        "select TableName from REI_Sloupce  as R  where not exists (select Col_name from  ##SloupceA as S where  "
        "S.TableName collate database_default = R.TableName collate database_default and R.Col_name collate "
        "database_default = S.Col_name collate database_default and S.col_null = R.Col_null)  and R.iscomputed <> 1  " +
            notCustomerTable(ctx) + " group by TableName  order by TableName ");
    rebuildTables(ctx, engine, tables, "Upravuji not null hodnoty u tabulky ");
}

} // namespace zuna::engine
