// The table rebuild: its steps in one transaction, identity values kept, and the table's
// rows kept whatever step fails, answered as the server answers in implicit-transaction
// mode.
#include "engine/schema/table_rebuild.h"

#include "tests/engine/engine_fixture.h"
#include "tests/engine/schema/implicit_transaction_model.h"

#include <algorithm>

namespace zuna::engine::test {
namespace {

using zuna::test::FakeAnswer;

const std::vector<int> kIdentities = {5, 9, 12}; // gaps left by deleted rows

// "select * from #R_T" as the drivers describe it: FreeTDS marks identity and computed
// columns read-only, the Microsoft driver answers "unknown" (writable) for every column.
std::vector<DbColumn> copyColumns(bool identityAndComputedReadOnly)
{
    std::vector<DbColumn> columns = {{"ID", DbColumnType::Integer, identityAndComputedReadOnly},
                                     {"A", DbColumnType::Integer, false},
                                     {"B", DbColumnType::Text, false},
                                     {"K", DbColumnType::Text, false},
                                     {"N", DbColumnType::Integer, false},
                                     {"C", DbColumnType::Integer, identityAndComputedReadOnly}};
    return columns;
}

class TableRebuildTest : public EngineTest {
  protected:
    TableRebuildTest()
    {
        describe({column("T", "ID").asIdentity(), column("T", "A").withDefault("((0))"),
                  column("T", "B").typed("nvarchar", 50).nullable(),
                  column("T", "K").typed("nchar", 3).withDefault("('')"), column("T", "N"),
                  column("T", "C").computedAs("([A]*(2))")});
    }

    std::vector<std::string> errorLines() const
    {
        std::vector<std::string> errors;
        for (const std::string &line : logLines()) {
            if (line.starts_with("Chyba"))
                errors.push_back(line);
        }
        return errors;
    }

    ImplicitTransactionModel model{server, dataConnection, "T", "ID", "C", kIdentities, copyColumns(true)};
};

const std::vector<std::string> kRebuildStatements = {
    "if object_id(N'tempdb..#R_T') is not null drop table #R_T",
    "CREATE TABLE #R_T ( \r\nID int IDENTITY (1,1)   NOT NULL  ,\r\nA int   NOT NULL CONSTRAINT DF_T_A default ((0)) "
    ",\r\nB nvarchar  (50)  collate database_default  NULL  ,\r\nK nchar  (3)  collate database_default  NOT NULL "
    "CONSTRAINT DF_T_K default ('') ,\r\nN int   NOT NULL  ,\r\nC as ([A]*(2)) )",
    "select * from #R_T",
    "<BEGIN>",
    "SET IDENTITY_INSERT #R_T ON",
    // N has no default: selected bare, so a NULL in it fails the insert (and rolls back)
    "insert into #R_T ( ID,A,B,K,N) \r\n select ID,Isnull(A,(0)),B,Isnull(K,''),N from T",
    "SET IDENTITY_INSERT #R_T OFF",
    "exec sp_MSdropconstraints N'T'",
    referencingForeignKeysQuery("N'T'"),
    leftConstraintsQuery("N'T'"),
    copyRowCountCheck("T"),
    "drop table T",
    "CREATE TABLE T ( \r\nID int IDENTITY (1,1)   NOT NULL  ,\r\nA int   NOT NULL  ,\r\nB nvarchar  (50)  collate "
    "database_default  NULL  ,\r\nK nchar  (3)  collate database_default  NOT NULL  ,\r\nN int   NOT NULL  ,\r\nC as "
    "([A]*(2)) )",
    "SET IDENTITY_INSERT T ON",
    "insert into T ( ID,A,B,K,N) \r\n select ID,A,B,K,N from #R_T",
    "SET IDENTITY_INSERT T OFF",
    copyRowCountCheck("T"),
    "drop table #R_T",
    "<COMMIT>",
};

TEST_F(TableRebuildTest, CopiesRebuildsAndCopiesBackKeepingTheIdentityValues)
{
    EXPECT_TRUE(rebuildTable(ctx, engine, "T"));
    EXPECT_EQ(dataSql(), kRebuildStatements);
    EXPECT_EQ(model.table(), kIdentities);
    EXPECT_FALSE(model.copyExists());
    EXPECT_EQ(model.identityInsertOn(), "");
    EXPECT_FALSE(ctx.state.FBylaChyba);
}

// Which columns are copied comes from the description, whatever the driver says.
TEST_F(TableRebuildTest, DriverThatCallsEveryColumnWritableGetsTheSameCopy)
{
    ImplicitTransactionModel microsoft{server, dataConnection, "T", "ID", "C", kIdentities, copyColumns(false)};
    EXPECT_TRUE(rebuildTable(ctx, engine, "T"));
    EXPECT_EQ(dataSql(), kRebuildStatements);
    EXPECT_EQ(microsoft.table(), kIdentities);
}

struct StepFailure {
    const char *name;
    const char *statement; // the failing statement starts with this
    bool deadlock;         // the server rolls the transaction back
};

void PrintTo(const StepFailure &failure, std::ostream *out)
{
    *out << failure.name;
}

class TableRebuildFailureTest : public TableRebuildTest, public testing::WithParamInterface<StepFailure> {};

// Whatever step fails, and whether or not the server ended the transaction, the table
// keeps every row with its identity value and the rebuild reports the failure.
TEST_P(TableRebuildFailureTest, TableKeepsItsRowsAndTheFailureIsReported)
{
    const StepFailure &failure = GetParam();
    if (failure.deadlock)
        model.deadlockAt(failure.statement);
    else
        model.errorAt(failure.statement);

    EXPECT_FALSE(rebuildTable(ctx, engine, "T"));

    EXPECT_EQ(model.table(), kIdentities);
    EXPECT_FALSE(model.transactionOpen());
    EXPECT_EQ(model.identityInsertOn(), "");
    EXPECT_TRUE(ctx.state.FBylaChyba);
    const std::vector<std::string> sql = dataSql();
    EXPECT_EQ(std::count(sql.begin(), sql.end(), "<COMMIT>"), failure.statement == std::string("<COMMIT>") ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    EveryStep, TableRebuildFailureTest,
    testing::Values(StepFailure{"CopyIntoTheCopyTable", "insert into #R_T (", false},
                    StepFailure{"IdentityInsertOnTheCopyTable", "SET IDENTITY_INSERT #R_T ON", false},
                    StepFailure{"DeadlockInTheConstraintProcedure", "exec sp_MSdropconstraints", true},
                    StepFailure{"DeadlockInAForeignKeyDrop", "SELECT 'ALTER TABLE ' +  QUOTENAME", true},
                    StepFailure{"DeadlockInTheLeftConstraints", "SELECT distinct 'ALTER TABLE '", true},
                    StepFailure{"DropOfTheTable", "drop table T", false},
                    StepFailure{"DeadlockInTheDropOfTheTable", "drop table T", true},
                    StepFailure{"CreateTable", "CREATE TABLE T (", false},
                    StepFailure{"DeadlockInCreateTable", "CREATE TABLE T (", true},
                    StepFailure{"IdentityInsertOnTheTable", "SET IDENTITY_INSERT T ON", false},
                    StepFailure{"CopyBack", "insert into T (", false},
                    StepFailure{"DeadlockInTheCopyBack", "insert into T (", true},
                    StepFailure{"DropOfTheCopyTable", "drop table #R_T", false},
                    StepFailure{"DeadlockInTheDropOfTheCopyTable", "drop table #R_T", true},
                    StepFailure{"Commit", "<COMMIT>", false}),
    [](const testing::TestParamInfo<StepFailure> &info) { return std::string(info.param.name); });

// The issue's case in detail: the next statement opened a new transaction, so the
// transaction count reads 1; the copy table's row count shows the loss before the drop.
TEST_F(TableRebuildTest, DeadlockVictimStopsBeforeTheDrop)
{
    model.deadlockAt("exec sp_MSdropconstraints");
    EXPECT_FALSE(rebuildTable(ctx, engine, "T"));
    const std::vector<std::string> sql = dataSql();
    ASSERT_GE(sql.size(), 2u);
    EXPECT_EQ(sql[sql.size() - 2], copyRowCountCheck("T"));
    EXPECT_EQ(sql.back(), "<ROLLBACK>");
    EXPECT_EQ(std::count(sql.begin(), sql.end(), "drop table T"), 0);
    EXPECT_NE(logLines().back().find("Přestavba tabulky T: kopie #R_T nemá stejný počet řádků jako tabulka"),
              std::string::npos);
}

// The identity insert on the table is switched off before the rollback.
TEST_F(TableRebuildTest, FailingCopyBackSwitchesTheIdentityInsertOffBeforeTheRollback)
{
    model.errorAt("insert into T (");
    EXPECT_FALSE(rebuildTable(ctx, engine, "T"));
    const std::vector<std::string> sql = dataSql();
    ASSERT_GE(sql.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(sql.end() - 3, sql.end()),
              (std::vector<std::string>{"insert into T ( ID,A,B,K,N) \r\n select ID,A,B,K,N from #R_T",
                                        "SET IDENTITY_INSERT T OFF", "<ROLLBACK>"}));
}

// The connection has rolled a failed commit back: one error, no second rollback.
TEST_F(TableRebuildTest, FailedCommitReportsOneError)
{
    model.errorAt("<COMMIT>");
    EXPECT_FALSE(rebuildTable(ctx, engine, "T"));
    EXPECT_EQ(dataSql().back(), "<COMMIT>");
    ASSERT_EQ(errorLines().size(), 1u);
    EXPECT_NE(errorLines().front().find("COMMIT TRANSACTION T"), std::string::npos);
}

TEST_F(TableRebuildTest, FailingConstraintDropDoesNotCount)
{
    model.errorAt("exec sp_MSdropconstraints");
    EXPECT_TRUE(rebuildTable(ctx, engine, "T"));
    EXPECT_EQ(dataSql().back(), "<COMMIT>");
    EXPECT_EQ(model.table(), kIdentities);
}

// A rolled-back rebuild leaves its copy table in the session; the next rebuild of the
// table in the same run drops it first.
TEST_F(TableRebuildTest, SecondRebuildAfterARollbackDropsTheLeftCopyTable)
{
    model.errorAt("drop table T");
    EXPECT_FALSE(rebuildTable(ctx, engine, "T"));
    ASSERT_TRUE(model.copyExists());
    const std::size_t errorsOfTheFirst = errorLines().size();

    EXPECT_TRUE(rebuildTable(ctx, engine, "T"));
    EXPECT_EQ(errorLines().size(), errorsOfTheFirst);
    EXPECT_EQ(model.table(), kIdentities);
}

class TableRebuildPlainTest : public EngineTest {};

TEST_F(TableRebuildPlainTest, MissingCopyTableEndsTheRebuildBeforeTheTransaction)
{
    describe({column("T", "X")});
    server.onExact("select * from #R_T", FakeAnswer::error(208, "Invalid object name '#R_T'"));
    EXPECT_FALSE(rebuildTable(ctx, engine, "T"));
    EXPECT_EQ(dataSql().back(), "select * from #R_T");
}

// Without an identity column no identity insert is switched.
TEST_F(TableRebuildPlainTest, TableWithoutIdentityCopiesWithoutIdentityInsert)
{
    describe({column("T", "X"), column("T", "Y").typed("varchar", 10).nullable()});
    server.onExact("select * from #R_T", FakeAnswer::table(std::vector<std::string>{"X", "Y"}, {}));
    EXPECT_TRUE(rebuildTable(ctx, engine, "T"));
    const std::vector<std::string> sql = dataSql();
    EXPECT_TRUE(std::none_of(sql.begin(), sql.end(),
                             [](const std::string &s) { return s.starts_with("SET IDENTITY_INSERT"); }));
    EXPECT_NE(std::find(sql.begin(), sql.end(), "insert into #R_T ( X,Y) \r\n select X,Y from T"), sql.end());
}

// The server fills a rowversion column itself and refuses an insert that names it (273):
// both copies leave it out, whatever the description calls the type.
class TableRebuildRowversionTest : public EngineTest, public testing::WithParamInterface<const char *> {};

TEST_P(TableRebuildRowversionTest, RowversionColumnIsLeftToTheServer)
{
    describe({column("T", "X"), column("T", "RV").typed(GetParam(), 8), column("T", "Y").nullable()});
    server.onExact("select * from #R_T", FakeAnswer::table(std::vector<std::string>{"X", "RV", "Y"}, {}));
    server.onRegex(R"(^insert into \S+ \([^)]*\bRV\b)",
                   FakeAnswer::error(273, "Cannot insert an explicit value into a timestamp column. Use INSERT with a "
                                          "column list to exclude the timestamp column, or insert a DEFAULT into the "
                                          "timestamp column."));
    EXPECT_TRUE(rebuildTable(ctx, engine, "T"));
    EXPECT_FALSE(ctx.state.FBylaChyba) << ctx.state.FBylaChybaText;
    const auto inserts = zuna::test::startingWith(dataSql(), "insert into");
    EXPECT_EQ(inserts, (std::vector<std::string>{"insert into #R_T ( X,Y) \r\n select X,Y from T",
                                                 "insert into T ( X,Y) \r\n select X,Y from #R_T"}));
}

INSTANTIATE_TEST_SUITE_P(TypeNames, TableRebuildRowversionTest, testing::Values("timestamp", "rowversion", "TIMESTAMP"));

} // namespace
} // namespace zuna::engine::test
