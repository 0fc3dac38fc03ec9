// Transactions through the driver: autocommit off travels as transaction-manager requests,
// and the server's side (@@TRANCOUNT, a deadlock victim's rollback) answers as SQL Server does.
#include "tests/wire/wire_fixture.h"

#include "database/sql_helpers.h"

namespace zuna::test {
namespace {

using Kind = standin::TranscriptEntry::Kind;

class WireTransactionTest : public WireTest {
  protected:
    std::int64_t tranCount(DbConnection &c)
    {
        auto rows = c.query("SELECT @@TRANCOUNT");
        EXPECT_TRUE(rows) << rows.error().message();
        return rows ? rows->asInt(0) : -1;
    }

    std::vector<Kind> transactionRequests() const
    {
        std::vector<Kind> kinds;
        for (const auto &entry : server.transcript()) {
            if (entry.kind == Kind::Begin || entry.kind == Kind::Commit || entry.kind == Kind::Rollback)
                kinds.push_back(entry.kind);
        }
        return kinds;
    }
};

TEST_F(WireTransactionTest, BeginCommitAndRollbackReachTheServer)
{
    auto c = connect("master");
    EXPECT_EQ(tranCount(*c), 0);
    ASSERT_TRUE(c->beginTransaction());
    ASSERT_TRUE(c->execute("UPDATE t SET a = 1"));
    EXPECT_EQ(tranCount(*c), 1);
    ASSERT_TRUE(c->commit());
    EXPECT_EQ(tranCount(*c), 0);
    ASSERT_TRUE(c->beginTransaction());
    ASSERT_TRUE(c->execute("UPDATE t SET a = 2"));
    ASSERT_TRUE(c->rollback());
    EXPECT_EQ(tranCount(*c), 0);
    const auto requests = transactionRequests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front(), Kind::Begin);
    EXPECT_NE(std::find(requests.begin(), requests.end(), Kind::Commit), requests.end());
    EXPECT_NE(std::find(requests.begin(), requests.end(), Kind::Rollback), requests.end());
}

// A deadlock victim's transaction is gone on the server: @@TRANCOUNT reads 0 although the
// program still holds its transaction open, and the next statement that changes data opens
// a new implicit transaction that the program's commit would then commit alone.
TEST_F(WireTransactionTest, DeadlockVictimLosesTheTransactionAndTheNextStatementOpensANewOne)
{
    server.rules().onExact("INSERT INTO t SELECT * FROM s",
                           FakeAnswer::error(1205, "Transaction (Process ID 52) was deadlocked on lock resources with "
                                                   "another process and has been chosen as the deadlock victim. "
                                                   "Rerun the transaction.")
                               .withSeverity(13, 51)
                               .rollingBackTransaction());
    auto c = connect("master");
    ASSERT_TRUE(c->beginTransaction());
    ASSERT_TRUE(c->execute("UPDATE t SET a = 1"));
    EXPECT_EQ(tranCount(*c), 1);
    auto victim = c->execute("INSERT INTO t SELECT * FROM s");
    ASSERT_FALSE(victim);
    EXPECT_EQ(victim.error().errors.at(0).native, 1205);
    EXPECT_EQ(tranCount(*c), 0);
    ASSERT_TRUE(c->execute("DELETE FROM t"));
    EXPECT_EQ(tranCount(*c), 1);
    EXPECT_TRUE(c->rollback());
    EXPECT_EQ(tranCount(*c), 0);
}

} // namespace
} // namespace zuna::test
