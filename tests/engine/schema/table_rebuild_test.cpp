// The table rebuild: its five steps in one transaction, the rollback, the select list.
#include "engine/schema/table_rebuild.h"

#include "tests/engine/engine_fixture.h"

namespace zuna::engine::test {
namespace {

using zuna::test::FakeAnswer;

class TableRebuildTest : public EngineTest {
  protected:
    TableRebuildTest()
    {
        describe({column("T", "ID").asIdentity(), column("T", "A").withDefault("((0))"),
                  column("T", "B").typed("nvarchar", 50).nullable(),
                  column("T", "K").typed("nchar", 3).withDefault("('')"), column("T", "C").computedAs("([A]*(2))")});
        server.onExact("select * from #R_T",
                       FakeAnswer::table(std::vector<DbColumn>{{"ID", DbColumnType::Integer, true},
                                                               {"A", DbColumnType::Integer, false},
                                                               {"B", DbColumnType::Text, false},
                                                               {"K", DbColumnType::Text, false},
                                                               {"C", DbColumnType::Integer, true}},
                                         {}));
    }
};

TEST_F(TableRebuildTest, CopiesRebuildsAndCopiesBackInOneTransaction)
{
    EXPECT_TRUE(rebuildTable(ctx, engine, "T"));
    const std::vector<std::string> expected = {
        "CREATE TABLE #R_T ( \r\nID int IDENTITY (1,1)   NOT NULL  ,\r\nA int   NOT NULL CONSTRAINT DF_T_A default "
        "((0)) "
        ",\r\nB nvarchar  (50)  collate database_default  NULL  ,\r\nK nchar  (3)  collate database_default  NOT NULL "
        "CONSTRAINT DF_T_K default ('') ,\r\nC as ([A]*(2)) )",
        "select * from #R_T",
        "<BEGIN>",
        "insert into #R_T ( A,B,K) \r\n select Isnull(A,(0)),B,Isnull(K,'') from T",
        "exec sp_MSdropconstraints 'T'",
        referencingForeignKeysQuery("'T'"),
        leftConstraintsQuery("'T'"),
        "SELECT @@TRANCOUNT",
        "drop table T",
        "CREATE TABLE T ( \r\nID int IDENTITY (1,1)   NOT NULL  ,\r\nA int   NOT NULL  ,\r\nB nvarchar  (50)  collate "
        "database_default  NULL  ,\r\nK nchar  (3)  collate database_default  NOT NULL  ,\r\nC as ([A]*(2)) )",
        "insert into T ( A,B,K) \r\n select A,B,K from #R_T",
        "drop table #R_T",
        "<COMMIT>",
    };
    EXPECT_EQ(dataSql(), expected);
    EXPECT_FALSE(ctx.state.FBylaChyba);
}

TEST_F(TableRebuildTest, FailingStepRollsBackAndSkipsTheRest)
{
    server.onExact("drop table T", FakeAnswer::error(3726, "Could not drop object 'T'"));
    EXPECT_FALSE(rebuildTable(ctx, engine, "T"));
    const std::vector<std::string> sql = dataSql();
    ASSERT_GE(sql.size(), 2u);
    EXPECT_EQ(sql[sql.size() - 2], "drop table T");
    EXPECT_EQ(sql.back(), "<ROLLBACK>");
    EXPECT_TRUE(ctx.state.FBylaChyba);
}

// A deadlock victim's transaction is rolled back whole by the server: the drop must not
// then run on its own and bring the table back without its rows.
TEST_F(TableRebuildTest, TransactionEndedOnTheServerStopsBeforeTheDrop)
{
    server.onExact("exec sp_MSdropconstraints 'T'", FakeAnswer::error(1205, "chosen as the deadlock victim"));
    server.onExact("SELECT @@TRANCOUNT", rows({""}, {{"0"}}));
    EXPECT_FALSE(rebuildTable(ctx, engine, "T"));
    const std::vector<std::string> sql = dataSql();
    ASSERT_GE(sql.size(), 2u);
    EXPECT_EQ(sql[sql.size() - 2], "SELECT @@TRANCOUNT");
    EXPECT_EQ(sql.back(), "<ROLLBACK>");
    EXPECT_NE(logLines().back().find("Transakce přestavby tabulky T skončila na serveru předčasně"), std::string::npos);
}

TEST_F(TableRebuildTest, FailingConstraintDropDoesNotCount)
{
    server.onExact("exec sp_MSdropconstraints 'T'", FakeAnswer::error(15135, "Object is invalid"));
    EXPECT_TRUE(rebuildTable(ctx, engine, "T"));
    EXPECT_EQ(dataSql().back(), "<COMMIT>");
}

TEST_F(TableRebuildTest, MissingCopyTableEndsTheRebuildBeforeTheTransaction)
{
    server.onExact("select * from #R_T", FakeAnswer::error(208, "Invalid object name '#R_T'"));
    EXPECT_FALSE(rebuildTable(ctx, engine, "T"));
    EXPECT_EQ(dataSql().back(), "select * from #R_T");
}

class TableRebuildWithoutDefaultTest : public EngineTest {};

TEST_F(TableRebuildWithoutDefaultTest, NotNullColumnWithoutDefaultMakesTheFirstInsertFailAndRollsBack)
{
    describe({column("T", "X")});
    server.onExact("select * from #R_T", FakeAnswer::table(std::vector<std::string>{"X"}, {}));
    server.onExact("insert into #R_T ( X) \r\n select Isnull(X,) from T",
                   FakeAnswer::error(102, "Incorrect syntax near ')'."));
    EXPECT_FALSE(rebuildTable(ctx, engine, "T"));
    const std::vector<std::string> expected = {"CREATE TABLE #R_T ( \r\nX int   NOT NULL  )", "select * from #R_T",
                                               "<BEGIN>", "insert into #R_T ( X) \r\n select Isnull(X,) from T",
                                               "<ROLLBACK>"};
    EXPECT_EQ(dataSql(), expected);
}

} // namespace
} // namespace zuna::engine::test
