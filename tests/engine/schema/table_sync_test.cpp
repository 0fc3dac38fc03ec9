// kontrolaTab: the ten phases on a small database, as a reviewed transcript, and the
// rules that keep the pass going.
#include "engine/schema/table_sync.h"

#include "engine/schema/column_snapshot.h"
#include "foundation/text_util.h"
#include "tests/engine/engine_fixture.h"
#include "tests/engine/transcript.h"

#include <algorithm>

namespace zuna::engine::test {
namespace {

using zuna::test::FakeAnswer;

// Runs kontrolaTab against a scripted server and checks the statements it sends. The constants
// hold the list queries word for word, because the scripted answers and the expected lists match
// on the full text. A test sets the description, may script list answers, runs the pass and then
// reads dataSql and installSql, which keep the two connections apart. The lists go over the
// install connection, except the big column id query; changes and the snapshot go over the data
// connection. The snapshot ##SloupceA is a global temporary table, so the install connection can
// compare the description with it.
const std::string kRemovedTables =
    "select TableName=S.name+'.['+T.name+']',ID=T.object_id,Quoted=QUOTENAME(S.name)+'.'+QUOTENAME(T.name) from "
    "[zIvuz_A].sys.tables as T inner join [zIvuz_A].sys.schemas as S on S.schema_id=T.schema_id inner join "
    "[zIvuz_A].sys.database_principals as P on P.principal_id=S.principal_id where exists (select 1 from "
    "REI_TABULKY) and not exists (select 1 from REI_TABULKY as R where R.name COLLATE DATABASE_DEFAULT=T.name "
    "COLLATE DATABASE_DEFAULT) and not exists (select 1 from [zIvuz_A]..C09180 as C where C.name COLLATE "
    "DATABASE_DEFAULT=T.name COLLATE DATABASE_DEFAULT) order by T.name ";
// Both names are forced to one collation, because the server refuses to compare columns of two
// databases whose collations conflict. CI_AS ignores case but not accents. Only user tables (xtype
// 'U') count, so a view of the same name does not hide a missing table.
const std::string kMissingTables =
    "select name,id from REI_TABULKY  as R  where not exists (select name from [zIvuz_A]..sysobjects as S where xtype "
    "= "
    "'U' and S.name COLLATE SQL_Czech_CP1250_CI_AS = R.name COLLATE SQL_Czech_CP1250_CI_AS)  order by name ";
// The limit is strict: 20000 is not listed, VELKA's 20001 is. This query runs on the data
// connection, so its names carry no database prefix, unlike the other lists.
const std::string kBigColumnIds =
    "select TableName=name,max_column_id_used  FROM sys.tables  T  where T.max_column_id_used>20000  and not exists "
    "(select 1 from C09180 as C where C.name = T.name) order by TableName ";
// R.isComputed = 0 stands inside the not exists, so a column the description computes counts as
// having no match. It is listed for dropping even when the table has it, and kMissingColumns lists
// it again for adding.
const std::string kRemovedColumns =
    "select TableName,Table_ID,Col_name,Col_ID from [zIvuz_A]..##SloupceA as S  where not exists (select Col_name from "
    " "
    "REI_Sloupce  as R where  S.TableName collate database_default = R.TableName collate database_default and "
    "R.Col_name collate database_default = S.Col_name collate database_default and R.isComputed = 0)  order by "
    "TableName,Col_name ";
const std::string kCapturedDefaults =
    "select NAZEV,TABULKANAZEV,SLOUPEC_DEFAULT FROM REI_CONSTRAINTS_DATA where PORADI = 3";
// The _OLD and _Old names mislead: they carry the description's values (S), and the plain names
// carry the table's present values (A) from the snapshot. The comparison of computed formulas is
// commented out, so a changed formula alone lists nothing here; computed columns pass through the
// removed and missing lists instead.
const std::string kChangedColumns =
    "select S.TableName,S.COL_NAME,S.COL_TYPENAME as COL_TYPENAME_OLD, A.COL_TYPENAME,S.COL_LEN as COL_LEN_Old,"
    "S.COL_PREC as COL_PREC_Old, S.COL_SCALE as COL_SCALE_Old,A.COL_TYPENAME,A.COL_LEN,A.COL_PREC,A.COL_SCALE from "
    "REI_SLOUPCE S inner join [zIvuz_A]..##SloupceA A on (S.TableName=A.TableName and S.Col_Name = A.Col_Name) where "
    "S.COL_TYPENAME collate database_default <>A.COL_TYPENAME collate database_default or A.Col_LEN <> S.Col_Len or "
    "A.COL_PREC <> S.Col_Prec or A.COL_SCALE <> S.COL_Scale or /*((isnull(S.VYPOCET,'') collate database_default<>"
    "isnull(A.VYPOCET,'') collate database_default )) or*/ (A.iscomputed <> S.isComputed and S.IsComputed = 0)";
// IsComputed = 0 applies to the snapshot's row, so a column that is computed in the table still
// counts as missing. Sorting by col_ID adds the columns of a table in the description's order.
const std::string kMissingColumns =
    "select TableName,Table_ID,Col_name,Col_ID from REI_Sloupce  as R  where not exists (select Col_name from "
    "[zIvuz_A]..##SloupceA as S where  S.TableName collate database_default = R.TableName collate database_default and "
    "R.Col_name collate database_default = S.Col_name collate database_default and IsComputed = 0 )  and not exists "
    "(select 1 from [zIvuz_A]..C09180 as C where C.name collate database_default = R.TableName collate "
    "database_default)  order by R.TableName,R.col_ID /*Col_name*/ ";
// The group by gives one row per table, so a table with several differing columns is listed once.
// A column absent from the snapshot lists its table too, since then no row matches at all.
// Computed columns are left out.
const std::string kNullability =
    "select TableName from REI_Sloupce  as R  where not exists (select Col_name from  ##SloupceA as S where  "
    "S.TableName collate database_default = R.TableName collate database_default and R.Col_name collate "
    "database_default = S.Col_name collate database_default and S.col_null = R.Col_null)  and R.iscomputed <> 1   and "
    "not exists (select 1 from [zIvuz_A]..C09180 as C where C.name collate database_default = R.TableName collate "
    "database_default)  group by TableName  order by TableName ";

// Gives the question whether a constraint uses the column, answered as one unnamed value, 1 or 0.
// The text must equal what the pass sends, or the scripted answer is not found. INFORMATION_SCHEMA
// does not count defaults as constraints, so a column with only a default gives 0.
std::string columnConstraintCheck(const std::string &table, const std::string &column)
{
    return "SELECT CASE WHEN EXISTS(select 1 FROM [INFORMATION_SCHEMA].[CONSTRAINT_COLUMN_USAGE] where TABLE_NAME = N'" +
           table + "' and COLUMN_NAME = N'" + column + "') THEN 1 ELSE 0 END";
}

// The flag in each pair means read-only, set below for the identity column ID and the computed
// CENA_S_DPH. Every column gets the type Text, so use this only where the type does not matter.
std::vector<DbColumn> columnsOf(std::initializer_list<std::pair<const char *, bool>> names)
{
    std::vector<DbColumn> columns;
    for (const auto &[name, readOnly] : names)
        columns.push_back(DbColumn{name, DbColumnType::Text, readOnly});
    return columns;
}

// describeProduct alone gives a pass with nothing to change, because the lists then bring no rows.
// answerTheLists gives the phases work, and holdIndexes adds indexes that stand on the columns
// being changed.
class KontrolaTabTest : public EngineTest {
  protected:
    KontrolaTabTest() { ctx.state.FVerze = 15; }

    // ZAKAZKY exists and changes; NOVA is new; VELKA has used up its column ids.
    void describeProduct()
    {
        describe({column("ZAKAZKY", "ID").asIdentity(),
                  column("ZAKAZKY", "NAZEV").typed("nvarchar", 50).nullable().withDefault("('')"),
                  column("ZAKAZKY", "KOD").typed("char", 10).withDefault("('')"),
                  column("ZAKAZKY", "MNOZ").typed("numeric", 18, 3).withDefault("((1))"),
                  column("ZAKAZKY", "CENA").typed("numeric", 18, 2).withDefault("((0))"),
                  column("ZAKAZKY", "STAV").withDefault("((1))"),
                  column("ZAKAZKY", "CENA_S_DPH").computedAs("([CENA]*(1.21))"), column("NOVA", "ID"),
                  column("NOVA", "TEXT").typed("varchar", 20).nullable(), column("VELKA", "A").withDefault("((0))"),
                  column("VELKA", "B").typed("datetime2", 27, 3).nullable()});
    }

    void answerTheLists()
    {
        // STARA is gone from the description; the customer's ZAK_X (in C09180) is not listed.
        server.onExact(kRemovedTables, rows({"TableName", "ID", "Quoted"}, {{"dbo.[STARA]", "1001", "[dbo].[STARA]"}}));
        // The query takes the Quoted value inside an N'' literal. Its answer is a ready statement
        // that frees ZAKAZKY from STARA; the server refuses to drop a table while a foreign key
        // references it.
        server.onExact(referencingForeignKeysQuery("N'[dbo].[STARA]'"),
                       rows({""}, {{"ALTER TABLE [dbo].[ZAKAZKY] DROP CONSTRAINT [FK_ZAKAZKY_STARA]"}}));
        server.onExact(kMissingTables, rows({"name", "id"}, {{"NOVA", "12"}}));
        // ZAK_X is over the limit as well but has no columns in the description, so a rebuild
        // would have nothing to create it from.
        server.onExact(kBigColumnIds,
                       rows({"TableName", "max_column_id_used"}, {{"VELKA", "20001"}, {"ZAK_X", "25000"}}));
        server.onExact("select * from #R_VELKA", FakeAnswer::table(columnsOf({{"A", false}, {"B", false}}), {}));
        server.onExact(kRemovedColumns,
                       rows({"TableName", "Table_ID", "Col_name", "Col_ID"},
                            {{"ZAKAZKY", "1002", "CENA_S_DPH", "8"}, {"ZAKAZKY", "1002", "ZRUSENY", "9"}}));
        // The second row spells table and column in lower case, so a case-sensitive match against
        // ZAKAZKY and KOD would miss it. The first row names no column.
        server.onExact(kCapturedDefaults,
                       rows({"NAZEV", "TABULKANAZEV", "SLOUPEC_DEFAULT"},
                            {{"FK_ZAKAZKY_STARA", "ZAKAZKY", ""}, {"DF__ZAKAZKY__KOD__1A2B", "zakazky", "kod"}}));
        // COL_TYPENAME appears twice because the query selects it twice. Read with the _Old values
        // as the target, NAZEV grows from 30 to 50, KOD from 5 to 10, and MNOZ goes from scale 2
        // to 3.
        server.onExact(kChangedColumns,
                       rows({"TableName", "COL_NAME", "COL_TYPENAME_OLD", "COL_TYPENAME", "COL_LEN_Old", "COL_PREC_Old",
                             "COL_SCALE_Old", "COL_TYPENAME", "COL_LEN", "COL_PREC", "COL_SCALE"},
                            {{"ZAKAZKY", "NAZEV", "nvarchar", "nvarchar", "50", "50", "0", "nvarchar", "30", "30", "0"},
                             {"ZAKAZKY", "KOD", "char", "char", "10", "10", "0", "char", "5", "5", "0"},
                             {"ZAKAZKY", "MNOZ", "numeric", "numeric", "9", "18", "3", "numeric", "9", "18", "2"}}));
        // KOD is the one changed column reported as used by a constraint.
        server.onExact(columnConstraintCheck("ZAKAZKY", "KOD"), rows({""}, {{"1"}}));
        // CENA comes before CENA_S_DPH, as it must: the computed formula refers to CENA, and the
        // server refuses to add it while CENA does not exist.
        server.onExact(kMissingColumns, rows({"TableName", "Table_ID", "Col_name", "Col_ID"},
                                             {{"ZAKAZKY", "1", "CENA", "5"}, {"ZAKAZKY", "1", "CENA_S_DPH", "7"}}));
        server.onExact(kNullability, rows({"TableName"}, {{"ZAKAZKY"}}));
        server.onExact("select * from #R_ZAKAZKY", FakeAnswer::table(columnsOf({{"ID", true},
                                                                                {"NAZEV", false},
                                                                                {"KOD", false},
                                                                                {"MNOZ", false},
                                                                                {"CENA", false},
                                                                                {"STAV", false},
                                                                                {"CENA_S_DPH", true}}),
                                                                     {}));
    }

    // The index list as the switch-off left it: KOD's index also covers ZRUSENY.
    void holdIndexes()
    {
        // One row stands for one index column, with PORADI as its position, so IX_ZAK_KOD takes
        // two rows.
        server.onExact(IndexList::query(), rows({"idcol", "NAZEV", "TABULKANAZEV", "PORADI", "SLOUPEC"},
                                                {{"1", "IX_ZAK_ZRUSENY", "ZAKAZKY", "1", "ZRUSENY"},
                                                 {"2", "IX_ZAK_KOD", "ZAKAZKY", "1", "KOD"},
                                                 {"3", "IX_ZAK_KOD", "ZAKAZKY", "2", "ZRUSENY"}}));
        engine.ADS_Index.open(ctx);
        // Drops the record of the index read, so the statements compared later begin with the pass
        // itself.
        server.clearStatements();
    }
};

TEST_F(KontrolaTabTest, RunsTheTenPhasesInOrder)
{
    describeProduct();
    answerTheLists();
    holdIndexes();
    Transcript transcript(server, t);
    // The golden text shows a short label for the snapshot query, so it does not pin that query's
    // wording.
    transcript.abbreviate(std::string(kSnapshotQuery), "AktSloupce catalog query");

    kontrolaTab(ctx, engine);

    expectGolden("kontrola_tab.txt", transcript.text());
    // Both indexes cover ZRUSENY, which is dropped. IX_ZAK_KOD is entered once although KOD, its
    // other column, changes too.
    EXPECT_EQ(ctx.state.FSeznamZrusindex, (std::vector<std::string>{"ZAKAZKY.IX_ZAK_KOD", "ZAKAZKY.IX_ZAK_ZRUSENY"}));
    EXPECT_FALSE(ctx.state.FBylaChyba);
}

TEST_F(KontrolaTabTest, NothingToChangeSendsOnlyTheListsAndTheSnapshot)
{
    describeProduct();
    kontrolaTab(ctx, engine);
    // The leading drop clears a ##SloupceA left behind, which would make the select into fail. The
    // select into takes over the column layout of rei_sloupce, and the delete removes any rows
    // that came along. The second delete and fill renew the snapshot, so later lists compare with
    // the tables as the earlier phases left them.
    const std::vector<std::string> expectedData = {
        "if object_ID('tempdb..##sloupceA')<>0 drop table ##SloupceA",
        kBigColumnIds,
        "select * into ##SloupceA from [ZIVUZ_INSTALC]..rei_sloupce where Tablename = '1'",
        "delete ##SloupceA",
        std::string(kSnapshotQuery),
        "delete ##SloupceA",
        std::string(kSnapshotQuery),
        "drop table ##SloupceA"};
    EXPECT_EQ(dataSql(), expectedData);
    EXPECT_EQ(installSql(), (std::vector<std::string>{std::string(InstallSchema::kQuery), kRemovedTables,
                                                      kMissingTables, kRemovedColumns, kCapturedDefaults,
                                                      kChangedColumns, kMissingColumns, kNullability}));
    EXPECT_EQ(t.ui.progress, (std::vector<int>{29, 31, 32, 33, 35, 37, 38, 39, 41, 42, 50}));
}

TEST_F(KontrolaTabTest, WritesEntryAndExitLinesWhenTracing)
{
    t.setIni("[DEBUG]\r\nPriorita=9\r\n");
    describeProduct();
    kontrolaTab(ctx, engine);
    const std::vector<std::string> log = logLines();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "Z TFrm_srvMain.kontrolaTab");
    EXPECT_EQ(log.back(), "K TFrm_srvMain.kontrolaTab");
    // Two entry lines match the two snapshot fills, and the equal count of exit lines shows that
    // both were left properly.
    EXPECT_EQ(std::count(log.begin(), log.end(), "Z AktSloupce (TFrm_srvMain)"), 2);
    EXPECT_EQ(std::count(log.begin(), log.end(), "K AktSloupce (TFrm_srvMain)"), 2);
}

TEST_F(KontrolaTabTest, FailingListQueriesLeaveTheirPhasesEmptyAndThePassGoesOn)
{
    describeProduct();
    answerTheLists();
    // These errors replace the answers given by answerTheLists. kCapturedDefaults keeps its rows,
    // but with no removed or changed columns they lead to no statement.
    for (const std::string &query : {kRemovedTables, kMissingTables, kBigColumnIds, kRemovedColumns, kChangedColumns,
                                     kMissingColumns, kNullability})
        server.onExact(query, FakeAnswer::error(208, "Invalid object name"));
    kontrolaTab(ctx, engine);
    std::vector<std::string> data = dataSql();
    // The snapshot queries are taken out before comparing, which is why two deletes follow each
    // other in the expected list.
    data.erase(std::remove(data.begin(), data.end(), std::string(kSnapshotQuery)), data.end());
    const std::vector<std::string> expected = {
        "if object_ID('tempdb..##sloupceA')<>0 drop table ##SloupceA",
        kBigColumnIds,
        "select * into ##SloupceA from [ZIVUZ_INSTALC]..rei_sloupce where Tablename = '1'",
        "delete ##SloupceA",
        "delete ##SloupceA",
        "drop table ##SloupceA"};
    EXPECT_EQ(data, expected);
    // The same values as in a pass with nothing to change: a failed list must not skip a progress
    // step.
    EXPECT_EQ(t.ui.progress, (std::vector<int>{29, 31, 32, 33, 35, 37, 38, 39, 41, 42, 50}));
}

TEST_F(KontrolaTabTest, CatalogNamesAreQuotedWhereTheyMeetStatements)
{
    // A closing bracket inside a bracketed name is doubled, so zIvuz_]A becomes [zIvuz_]]A].
    // Unquoted, the semicolon in T;x would end the statement.
    ctx.state.FRei_databaze = "zIvuz_]A";
    ctx.state.FNAZEVINSTAL = "ZIVUZ_INSTALC]";
    describeProduct();
    server.onRegex("^select TableName,Table_ID,Col_name,Col_ID from \\[zIvuz_\\]\\]A\\]\\.\\.##SloupceA",
                   rows({"TableName", "Table_ID", "Col_name", "Col_ID"}, {{"T;x", "1", "C]1", "1"}}));
    kontrolaTab(ctx, engine);
    const std::vector<std::string> data = dataSql();
    EXPECT_NE(std::find(data.begin(), data.end(), "ALTER TABLE [T;x] drop column [C]]1]"), data.end());
    EXPECT_NE(std::find(data.begin(), data.end(),
                        "select * into ##SloupceA from [ZIVUZ_INSTALC]]]..rei_sloupce where Tablename = '1'"),
              data.end());
    // Index 0 is the read of the description, so index 1 is the removed tables query.
    EXPECT_NE(installSql()[1].find(" from [zIvuz_]]A].sys.tables as T "), std::string::npos);
}

// The constraint drops and the drop take the name quoted by the server: object_id() finds
// a table named a]b only as [a]]b], so its referencing foreign keys go and the drop works;
// a crafted name stays one identifier. The log line shows schema.[name].
TEST_F(KontrolaTabTest, RemovedTableIsDroppedUnderItsQuotedName)
{
    describeProduct();
    server.onExact(kRemovedTables, rows({"TableName", "ID", "Quoted"},
                                        {{"dbo.[X];drop table Y--]", "7", "[dbo].[X]];drop table Y--]"}}));
    kontrolaTab(ctx, engine);
    const std::vector<std::string> data = dataSql();
    ASSERT_GE(data.size(), 4u);
    // Removed tables come before the snapshot work, so these are the first four data statements.
    // The same quoted name serves all of them, inside an N'' literal for the constraint steps and
    // bare in the drop.
    EXPECT_EQ(std::vector<std::string>(data.begin(), data.begin() + 4),
              (std::vector<std::string>{"exec sp_MSdropconstraints N'[dbo].[X]];drop table Y--]'",
                                        referencingForeignKeysQuery("N'[dbo].[X]];drop table Y--]'"),
                                        leftConstraintsQuery("N'[dbo].[X]];drop table Y--]'"),
                                        "drop table [dbo].[X]];drop table Y--]"}));
    const std::vector<std::string> log = logLines();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(log.begin() + 1, log.begin() + 3),
              (std::vector<std::string>{"Ruším constraint nad tabulkou [dbo].[X]];drop table Y--]",
                                        "Ruším tabulku dbo.[X];drop table Y--]"}));
}

// Tables the customer lists in C09180 are left out of every phase that would change them:
// the snapshot (and so the column drops and alters), the dropped tables, and the big
// column id rebuilds, the added columns and the nullability rebuilds.
TEST_F(KontrolaTabTest, CustomerTablesAreLeftOutOfEveryPhaseThatWouldChangeThem)
{
    describeProduct();
    kontrolaTab(ctx, engine);
    const std::string productList =
        " and not exists (select 1 from [zIvuz_A]..C09180 as C where C.name collate database_default = R.TableName "
        "collate database_default) ";
    const std::vector<std::string> install = installSql();
    const std::vector<std::string> data = dataSql();
    // The positions used below hold only while the pass sends exactly these eight queries in this
    // order.
    ASSERT_EQ(install.size(), 8u);
    EXPECT_NE(install[1].find("not exists (select 1 from [zIvuz_A]..C09180 as C where C.name COLLATE "
                              "DATABASE_DEFAULT=T.name COLLATE DATABASE_DEFAULT)"),
              std::string::npos);
    // This list needs its own exclusion: customer tables are absent from the snapshot, so one that
    // is also described would seem to lack every column. The nullability list needs it for the
    // same reason.
    EXPECT_NE(install[6].find(productList), std::string::npos) << "added columns";
    EXPECT_NE(install[7].find(productList), std::string::npos) << "nullability rebuilds";
    ASSERT_GE(data.size(), 5u);
    EXPECT_NE(data[1].find("and not exists (select 1 from C09180 as C where C.name = T.name)"), std::string::npos)
        << "big column ids";
    // The removed and changed column lists have no C09180 condition of their own; they start from
    // or join the snapshot, so this condition covers them.
    EXPECT_NE(data[4].find("where NOT EXISTS(SELECT 1 FROM C09180 c80 WHERE c80.name = O.NAME)"), std::string::npos)
        << "snapshot";
}

// A damaged install database without column rows would have every column dropped.
TEST_F(KontrolaTabTest, EmptyDescriptionChangesNothing)
{
    describe({});
    kontrolaTab(ctx, engine);
    // The pass has to stop before any list. The removed tables query checks that REI_TABULKY has
    // rows, but the removed columns query has no such check, and with no description its not
    // exists holds for every snapshot row.
    EXPECT_TRUE(dataSql().empty());
    EXPECT_EQ(installSql(), std::vector<std::string>{std::string(InstallSchema::kQuery)});
    EXPECT_TRUE(ctx.state.FBylaChyba);
    EXPECT_EQ(logLines(), std::vector<std::string>{"Chyba instalační databáze Popis sloupců REI_SLOUPCE v instalační "
                                                   "databázi je prázdný, tabulky a sloupce se nemění"});
}

} // namespace
} // namespace zuna::engine::test
