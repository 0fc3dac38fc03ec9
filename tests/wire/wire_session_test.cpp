// What the server does to sessions, through the real driver: ALTER DATABASE … WITH ROLLBACK
// IMMEDIATE, single-user mode, KILL, and RESTORE of a database in use; in the rule-book mode
// and with the reinstall fixtures' sessions.
#include "tests/wire/wire_fixture.h"

#include "tests/support/database_fixtures.h"
#include "tools/tds-standin/fixture_bridge.h"

#include <algorithm>
#include <thread>

namespace zuna::test {
namespace {

using namespace std::chrono_literals;
using Kind = standin::TranscriptEntry::Kind;

class WireSessionTest : public WireTest {
  protected:
    void SetUp() override
    {
        WireTest::SetUp();
        server.addDatabase(kDatabase);
    }

    // The request failed as a connection the server ended fails.
    static void expectLost(const std::expected<void, DbFailure> &result, const std::string &what)
    {
        // A fatal assertion leaves only this helper, so error() is not read from a request that
        // succeeded, but the calling test goes on.
        ASSERT_FALSE(result) << what;
        EXPECT_TRUE(result.error().connectionLost) << what << ": " << result.error().message();
    }
    // Gives the text of the connection's first Disconnect entry, which names what ended it. Call
    // waitClosed() first, or the entry may not be there yet and the result is "<open>".
    std::string endOf(int connection) const
    {
        for (const auto &entry : server.transcript()) {
            if (entry.connection == connection && entry.kind == Kind::Disconnect)
                return entry.text;
        }
        return "<open>";
    }
    // The stand-in's thread of a closed client ends a moment later.
    void waitClosed(int connection) const
    {
        // Polls for about 5 seconds at most (500 times 10 ms) and then returns without failing, so
        // the check that follows has to notice a connection that is still open.
        for (int i = 0; i < 500 && server.connectionOpen(connection); ++i)
            std::this_thread::sleep_for(10ms);
    }

    // The bracket in the name tests quoting: the login takes the name as it is, while in SQL text
    // the ] must be doubled inside the brackets, as in kQuoted.
    static constexpr const char *kDatabase = "Účetní ]data";
    static constexpr const char *kQuoted = "[Účetní ]]data]";
};

TEST_F(WireSessionTest, AlterDatabaseWithRollbackImmediateEndsEveryOtherSessionInTheDatabase)
{
    for (const std::string option : {"SINGLE_USER", "READ_COMMITTED_SNAPSHOT ON"}) {
        SCOPED_TRACE(option);
        server.clearTranscript();
        // Connections are counted over the whole test, so the numbers are taken relative to this.
        // In the first round inside, elsewhere and admin are 1, 2 and 3, and the expected text
        // names session 53; in the second round they are 4, 5 and 6, and it names 56.
        const int before = server.connectionsAccepted();
        auto inside = connect(kDatabase);
        auto elsewhere = connect("master");
        auto admin = connect(kDatabase); // the session that switches may be inside itself
        ASSERT_TRUE(admin->execute("ALTER DATABASE " + std::string(kQuoted) + " SET " + option + " WITH ROLLBACK IMMEDIATE"));
        // The client learns of the loss only when it sends its next request.
        expectLost(inside->execute("SELECT 1"), "a session in the database");
        waitClosed(before + 1);
        EXPECT_EQ(endOf(before + 1), "ended by ALTER DATABASE of session " + std::to_string(50 + before + 3));
        EXPECT_TRUE(elsewhere->execute("SELECT 1"));
        EXPECT_TRUE(admin->execute("SELECT 1"));
        // The next round logs two sessions into the same database, which a database left in
        // single-user mode would refuse.
        ASSERT_TRUE(admin->execute("ALTER DATABASE " + std::string(kQuoted) + " SET MULTI_USER"));
    }
}

// Without a termination clause, and for other options, the sessions stay.
TEST_F(WireSessionTest, OtherAlterDatabaseStatementsEndNoSession)
{
    auto inside = connect(kDatabase);
    auto admin = connect();
    ASSERT_TRUE(admin->execute("ALTER DATABASE [Účetní ]]data] SET RECOVERY SIMPLE WITH ROLLBACK IMMEDIATE"));
    ASSERT_TRUE(admin->execute("ALTER DATABASE [Účetní ]]data] SET MULTI_USER"));
    EXPECT_TRUE(inside->execute("SELECT 1"));
}

// A single-user database admits one session, by login or USE, until MULTI_USER.
TEST_F(WireSessionTest, SingleUserAdmitsOneSessionUntilMultiUser)
{
    auto admin = connect();
    ASSERT_TRUE(admin->execute("ALTER DATABASE [Účetní ]]data] SET SINGLE_USER WITH ROLLBACK IMMEDIATE"));
    auto first = connect(kDatabase); // nobody is inside: the first one may enter
    auto refused = factory.create();
    refused->setConnectionString(connectionString("sa", "heslo", kDatabase));
    auto login = refused->open();
    ASSERT_FALSE(login);
    auto numbers = serverNumbers(login.error().errors);
    // Sorted because the order in which the driver reports the two errors is not the point here;
    // the transcript check below does fix the server's order, 924 before 18456.
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers, (std::vector<long>{924, 18456}));
    EXPECT_EQ(entries(Kind::LoginFailed).at(0).text, "924 18456");
    // The admin session sits in master, so USE is an attempt to enter and meets the same 924 as
    // the login, this time without 18456.
    auto use = admin->execute("USE [Účetní ]]data]");
    ASSERT_FALSE(use);
    EXPECT_EQ(serverNumbers(use.error().errors), std::vector<long>{924});
    auto alter = admin->execute("ALTER DATABASE [Účetní ]]data] SET READ_COMMITTED_SNAPSHOT ON WITH ROLLBACK IMMEDIATE");
    ASSERT_FALSE(alter) << "a single-user database another session is in cannot be changed";
    EXPECT_EQ(serverNumbers(alter.error().errors), (std::vector<long>{5064, 5069}));

    // Leaving by USE frees the single place while the connection stays open, so admin can then
    // change the database.
    ASSERT_TRUE(first->execute("USE master"));
    ASSERT_TRUE(admin->execute("ALTER DATABASE [Účetní ]]data] SET MULTI_USER"));
    auto again = connect(kDatabase);
    // Both again and admin are now inside, which single-user mode would not allow.
    EXPECT_TRUE(admin->execute("USE [Účetní ]]data]"));
}

TEST_F(WireSessionTest, KillEndsTheSessionThatAtSpidReports)
{
    auto killer = connect();
    auto victim = connect(kDatabase);
    auto spid = victim->query("SELECT @@SPID");
    ASSERT_TRUE(spid) << spid.error().message();
    const std::string victimSpid = spid->asString(0);
    EXPECT_EQ(victimSpid, "52");
    // The killer is session 51, so the condition is false and the KILL is not reached. Without the
    // condition the same KILL fails with 6104, as the first case below shows.
    ASSERT_TRUE(killer->execute("if @@SPID <> 51 kill 51")) << "the condition keeps one's own session";
    ASSERT_TRUE(killer->execute("KILL " + victimSpid));
    expectLost(victim->execute("SELECT 1"), "the killed session");
    // The repeated KILL of this session below expects 6106, so the server must have let go of
    // connection 2 by then.
    waitClosed(2);
    EXPECT_EQ(endOf(2), "killed by session 51");

    struct Case {
        std::string sql;
        long error;
    };
    // 6104 is for one's own session, 6106 for an id with no session, whether just killed or never
    // used, and 6107 for 7, which is no user session.
    for (const Case &c : {Case{"kill 51", 6104}, Case{"KILL " + victimSpid, 6106}, Case{"KILL 99", 6106},
                          Case{"KILL 7", 6107}}) {
        auto failed = killer->execute(c.sql);
        ASSERT_FALSE(failed) << c.sql;
        EXPECT_EQ(serverNumbers(failed.error().errors), std::vector<long>{c.error}) << c.sql;
    }
    EXPECT_TRUE(killer->execute("SELECT 1"));
}

TEST_F(WireSessionTest, RestoreNeedsTheDatabaseToItself)
{
    auto user = connect(kDatabase);
    auto admin = connect(kDatabase);
    const std::string restore = "RESTORE DATABASE [Účetní ]]data] FROM DISK='/tmp/x.bak' WITH replace";
    // While admin is itself in the database the answer is 3102; once it has moved to master, the
    // other session in there gives 3101. Both are followed by 3013.
    auto own = admin->execute(restore);
    ASSERT_FALSE(own);
    EXPECT_EQ(serverNumbers(own.error().errors), (std::vector<long>{3102, 3013}));
    ASSERT_TRUE(admin->execute("USE master"));
    auto busy = admin->execute(restore);
    ASSERT_FALSE(busy);
    EXPECT_EQ(serverNumbers(busy.error().errors), (std::vector<long>{3101, 3013}));
    auto drop = admin->execute("DROP DATABASE [Účetní ]]data]");
    ASSERT_FALSE(drop);
    EXPECT_EQ(serverNumbers(drop.error().errors), std::vector<long>{3702});
    EXPECT_TRUE(user->execute("SELECT 1")) << "a refused restore leaves the sessions alone";
    // The server notices the close a little later, and until then a restore could still find the
    // database in use.
    user->close();
    waitClosed(1);
    EXPECT_TRUE(admin->execute(restore));
}

// The fixture's own sessions (sp_who2) are the server's too: a RESTORE fails while one of
// them uses the database, KILL ends one, ALTER … WITH ROLLBACK IMMEDIATE ends the rest.
TEST_F(WireSessionTest, FixtureSessionsBlockARestoreUntilKilledOrRolledBack)
{
    const standin::ServedFixture served = standin::serveFixture(server, loadServerFixture());
    auto admin = connect();
    const std::string restore = "RESTORE DATABASE [ZIVUZ_INSTALC] FROM DISK='/tmp/i.dat' WITH replace";
    auto busy = admin->execute(restore);
    ASSERT_FALSE(busy);
    EXPECT_EQ(serverNumbers(busy.error().errors), (std::vector<long>{3101, 3013}));
    // Unlike in the KILL test above, admin is not the session named, so the condition holds and
    // the fixture's session 57 is ended.
    ASSERT_TRUE(admin->execute("if @@SPID <> 57 kill 57"));
    auto listed = admin->query("exec sp_who2");
    ASSERT_TRUE(listed) << listed.error().message();
    // The id comes padded with blanks. Compared with a plain "57" this check would pass even if
    // the session were still listed.
    for (const DbRow &row : listed->rows())
        EXPECT_NE(row[0].value_or(""), "57   ") << "a killed session is listed";
    EXPECT_FALSE(admin->execute(restore)) << "session 63 still uses the database";
    // Ends session 63, the last one in the way. Admin stays in master, so it does not block its
    // own restore.
    ASSERT_TRUE(admin->execute("ALTER DATABASE [ZIVUZ_INSTALC] SET SINGLE_USER WITH ROLLBACK IMMEDIATE"));
    EXPECT_TRUE(admin->execute(restore));
    // Session 70 in zIvuz_Alfa is another database's.
    EXPECT_FALSE(admin->execute("RESTORE DATABASE [zIvuz_Alfa] FROM DISK='/tmp/a.bak' WITH replace"));
}

} // namespace
} // namespace zuna::test
