// The column phases on their own: the cases the whole-pass transcript does not show.
#include "engine/schema/column_sync.h"

#include "tests/engine/engine_fixture.h"

namespace zuna::engine::test {
namespace {

using zuna::test::FakeAnswer;

// Columns of the answer that alterChangedColumns reads, so the rows in the tests need eleven
// values in this order. COL_TYPENAME stands in it twice, as the fifth and the ninth... counted
// from zero it is at 3 and 7.
std::vector<std::string> changedPairColumns()
{
    return {"TableName",     "COL_NAME",     "COL_TYPENAME_OLD", "COL_TYPENAME", "COL_LEN_Old", "COL_PREC_Old",
            "COL_SCALE_Old", "COL_TYPENAME", "COL_LEN",          "COL_PREC",     "COL_SCALE"};
}

class ColumnSyncTest : public EngineTest {};

// A computed column is not altered but dropped and added with its expression. SQL Server refuses
// to drop a column that an index uses, so IX_C has to go first.
TEST_F(ColumnSyncTest, ChangedComputedColumnIsDroppedAndAddedAgain)
{
    describe({column("T", "C").typed("numeric", 18, 2).computedAs("([A]*(2))")});
    server.onRegex(
        "^select S\\.TableName,S\\.COL_NAME",
        rows(changedPairColumns(), {{"T", "C", "numeric", "numeric", "9", "18", "2", "numeric", "5", "10", "2"}}));
    server.onExact(IndexList::query(),
                   rows({"idcol", "NAZEV", "TABULKANAZEV", "PORADI", "SLOUPEC"}, {{"1", "IX_C", "T", "1", "C"}}));
    engine.ADS_Index.open(ctx);
    // Forgets the statements sent while the index list was opened, so that the comparison sees
    // only those of alterChangedColumns.
    server.clearStatements();

    alterChangedColumns(ctx, engine);

    EXPECT_EQ(dataSql(), (std::vector<std::string>{"drop index [T].[IX_C]", "ALTER TABLE T drop column C",
                                                   "ALTER TABLE T ADD C as ([A]*(2))"}));
    EXPECT_EQ(t.ui.progress, std::vector<int>{41});
}

// Each column takes two statements, a query for constraints and then the alter batch, so four in
// all show that B was handled after A was refused.
TEST_F(ColumnSyncTest, RefusedAlterIsReportedAndTheNextColumnIsAltered)
{
    describe({column("T", "A").typed("varchar", 10), column("T", "B").typed("varchar", 20).nullable()});
    server.onRegex(
        "^select S\\.TableName,S\\.COL_NAME",
        rows(changedPairColumns(), {{"T", "A", "varchar", "varchar", "10", "10", "0", "int", "4", "10", "0"},
                                    {"T", "B", "varchar", "varchar", "20", "20", "0", "varchar", "5", "5", "0"}}));
    server.onRegex("ALTER COLUMN A ", FakeAnswer::error(245, "Conversion failed"));

    alterChangedColumns(ctx, engine);

    const std::vector<std::string> sql = dataSql();
    ASSERT_EQ(sql.size(), 4u);
    // The definition matches what describe() was given, not the new values in the row: B's row has
    // 5 in COL_LEN and COL_PREC, and its text says 20.
    EXPECT_TRUE(
        sql[1].ends_with("\r\n\r\n ALTER TABLE T ALTER COLUMN A varchar  (10)  collate database_default  NOT NULL "));
    EXPECT_TRUE(
        sql[3].ends_with("\r\n\r\n ALTER TABLE T ALTER COLUMN B varchar  (20)  collate database_default  NULL "));
    EXPECT_TRUE(ctx.state.FBylaChyba);
}

// Every variable of the batch has one spelling (a case-sensitive collation tells @S from
// @s), and names reach OBJECT_ID and the catalog as Unicode, in Unicode variables.
TEST_F(ColumnSyncTest, AlterBatchCompilesUnderACaseSensitiveCollationAndKeepsUnicodeNames)
{
    // Letters outside ASCII could be lost in a literal without the N prefix, and the object would
    // then not be found.
    describe({column("Účty", "Částka").typed("numeric", 18, 2)});
    server.onRegex("^select S\\.TableName,S\\.COL_NAME",
                   rows(changedPairColumns(),
                        {{"Účty", "Částka", "numeric", "numeric", "9", "18", "2", "numeric", "5", "10", "2"}}));

    alterChangedColumns(ctx, engine);

    const std::vector<std::string> sql = dataSql();
    ASSERT_EQ(sql.size(), 2u);
    EXPECT_EQ(sql[0], "SELECT CASE WHEN EXISTS(select 1 FROM [INFORMATION_SCHEMA].[CONSTRAINT_COLUMN_USAGE] where "
                      "TABLE_NAME = N'Účty' and COLUMN_NAME = N'Částka') THEN 1 ELSE 0 END");
    const std::string &batch = sql[1];
    EXPECT_NE(batch.find("DECLARE @TABULKA NVarChar(200),\r\n @SLOUPEC NVarChar(200), \r\n @DEFAULT NVarChar(200) "
                         "\r\n select @TABULKA = N'Účty',\r\n @SLOUPEC = N'Částka'\r\n"),
              std::string::npos);
    EXPECT_NE(batch.find(" DECLARE @S NVarChar(max) = "), std::string::npos);
    EXPECT_NE(batch.find(" print @S \r\n exec (@S) \r\n"), std::string::npos);
    // The search tells upper from lower case, so one variable spelled differently anywhere in the
    // batch is caught.
    for (const char *variable : {"@s", "@tabulka", "@sloupec", "@default", "@Tabulka", "@Sloupec", "@Default"})
        EXPECT_EQ(batch.find(variable), std::string::npos) << variable;
}

// FieldCalc leaves a true flag as it is, so the phase itself must not take the old FDefault for
// this column's. Otherwise it would go on to drop a constraint that was never made; the single ADD
// statement shows that it does not.
TEST_F(ColumnSyncTest, NewColumnWithoutDefaultIsAddedWithoutAConstraintToDrop)
{
    describe({column("T", "A").typed("nvarchar", 10).nullable()});
    server.onRegex("^select TableName,Table_ID,Col_name,Col_ID from REI_Sloupce",
                   rows({"TableName", "Table_ID", "Col_name", "Col_ID"}, {{"T", "1", "A", "1"}}));
    engine.FDefault = true; // left over from an earlier definition
    addMissingColumns(ctx, engine);
    EXPECT_EQ(dataSql(),
              std::vector<std::string>{"ALTER TABLE T ADD A nvarchar  (10)  collate database_default  NULL "});
    // The switch is on once the phase is over, so a definition built with it afterwards may carry
    // an inline default.
    EXPECT_TRUE(engine.FDoplCon);
    EXPECT_EQ(logLines(), std::vector<std::string>{"Přidávám sloupec A v tabulce T"});
}

} // namespace
} // namespace zuna::engine::test
