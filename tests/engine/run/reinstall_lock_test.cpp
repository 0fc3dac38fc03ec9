// The lock and progress table: taken, refused while another program holds it, dropped only
// by its holder; progress written once per position.
#include "engine/run/reinstall_lock.h"

#include "tests/engine/run/run_fixture.h"

#include <algorithm>

namespace zuna::engine::test {

namespace {

using zuna::test::FakeAnswer;
using zuna::test::FakeSqlServer;

// Statements are compared as whole strings, so the blanks at both ends belong to the match;
// LockModel answers this same text.
constexpr const char *kDrop = " DROP TABLE TEMPDB..##ZUNAREINSTALACE  ";

// Built from the row LockModel serves: the host loses its padding, 2026-12-07 08:05:09.123 becomes
// 7.12.26 8:5:9 with no leading zeros, and 26.0000 becomes 26.
constexpr const char *kRefusal = "Reinstalaci má spuštěn počítač UCTARNA-PC reinstaluje se zIvuz_Alfa.\r\n"
                                 " Reinstalace spustěna v 7.12.26 8:5:9\r\n a už je hotovo 26 %. \r\n"
                                 " více informací v tabulce ##ZUNAREINSTALACE ";

class LockTest : public RunTest {
  protected:
    LockTest()
    {
        // Replaces the responder set by the base constructor. The lock model is asked first and
        // the fixture gets what it declines. Capturing this lets a test change the lock between
        // calls.
        server.setResponder([this](const FakeSqlServer::Statement &s) -> std::optional<FakeAnswer> {
            if (auto answer = lock.answer(s))
                return answer;
            return fixture.answer(s);
        });
        connectMaster();
    }
    // Counts whole-text matches among the master connection's statements.
    std::size_t count(const std::string &sql) const
    {
        const auto all = masterSql();
        return static_cast<std::size_t>(std::count(all.begin(), all.end(), sql));
    }
    // Hides the base fixture's own lock, the one prepareWholeRun hands to its responder.
    LockModel lock;
};

TEST_F(LockTest, FreeLockIsTakenOnOurSession)
{
    // Set to true beforehand so that the last check can tell a restored value from a cleared one.
    ctx.state.TichyRezim = true;
    EXPECT_FALSE(KontrolaInstalace(ctx));
    EXPECT_TRUE(lock.exists);
    // LockModel numbers sessions as 50 plus the connection, so this proves the master connection
    // created the table.
    EXPECT_EQ(lock.holder, 50 + masterConnection);
    EXPECT_EQ(count(std::string(staleLockRule())), 1u);
    EXPECT_TRUE(t.ui.messages.empty());
    EXPECT_TRUE(ctx.state.TichyRezim) << "silent mode comes back as it was";
}

TEST_F(LockTest, AnotherLiveProgramsLockSurvivesAndRefuses)
{
    lock.exists = true;
    lock.holder = LockModel::kOtherProgram;
    EXPECT_TRUE(KontrolaInstalace(ctx));
    EXPECT_TRUE(lock.exists);
    EXPECT_EQ(lock.holder, LockModel::kOtherProgram);
    // The refusal comes from finding the table, before a create is tried.
    EXPECT_EQ(count(std::string(lockCreateStatement())), 0u);
    ASSERT_EQ(t.ui.messages.size(), 1u);
    EXPECT_EQ(t.ui.messages[0].text, kRefusal);
}

TEST_F(LockTest, LockWhoseHolderIsGoneIsDroppedAndTaken)
{
    lock.exists = true;
    lock.holder = LockModel::kOtherProgram;
    // The stale rule now clears exists but leaves the old holder number, so the holder check below
    // passes only after a new create.
    lock.holderLive = false;
    EXPECT_FALSE(KontrolaInstalace(ctx));
    EXPECT_EQ(lock.holder, 50 + masterConnection);
    EXPECT_TRUE(t.ui.messages.empty());
}

TEST_F(LockTest, CreateLostToAnotherProgramIsARefusal)
{
    // The table is absent when looked for, yet the create answers error 2714 and the model names
    // the other program as holder.
    lock.createRace = true;
    EXPECT_TRUE(KontrolaInstalace(ctx));
    EXPECT_EQ(lock.holder, LockModel::kOtherProgram);
    ASSERT_FALSE(t.ui.messages.empty());
    EXPECT_EQ(t.ui.messages.back().text, kRefusal);
}

TEST_F(LockTest, OwnSessionsLockStaysOurs)
{
    lock.exists = true;
    lock.holder = 50 + masterConnection;
    EXPECT_FALSE(KontrolaInstalace(ctx));
    EXPECT_EQ(count(std::string(lockCreateStatement())), 0u);
    EXPECT_TRUE(t.ui.messages.empty());
}

TEST_F(LockTest, TooOldServerRefusesWithoutALock)
{
    server.setServerVersion("10.00.1600");
    t.ui.messages.clear();
    // A new session is opened after the version changed, and masterConnection moves to it.
    connectMaster();
    EXPECT_TRUE(KontrolaInstalace(ctx));
    EXPECT_FALSE(lock.exists);
    ASSERT_FALSE(t.ui.messages.empty()) << "the version message is shown even in silent mode";
}

TEST_F(LockTest, ReleasedOnlyByItsHolder)
{
    lock.exists = true;
    lock.holder = LockModel::kOtherProgram;
    ZruseniMrize(ctx);
    EXPECT_TRUE(lock.exists);
    EXPECT_EQ(count(kDrop), 0u);

    // The statement counts accumulate: 0 after the foreign holder's turn, 1 after our own.
    lock.holder = 50 + masterConnection;
    ZruseniMrize(ctx);
    EXPECT_FALSE(lock.exists);
    EXPECT_EQ(count(kDrop), 1u);
}

TEST_F(LockTest, PoziceWritesOncePerPosition)
{
    // The apostrophe must arrive doubled inside the SQL literals, as O''Brien.
    ctx.state.FNazevDatabaze = "zIvuz_O'Brien";
    ctx.pozice(ctx, 26);
    ctx.pozice(ctx, 26);
    ctx.pozice(ctx, 28);
    const std::string update26 = "UPDATE ##ZUNAREINSTALACE SET PROCENTO = 26,                             Reinstalace_DB = "
                                 "'zIvuz_O''Brien',                             DBID =DB_ID('zIvuz_O''Brien') where SPID = @@SPID";
    EXPECT_EQ(count(update26), 1u);
    const auto all = masterSql();
    // Three calls give two updates, because the repeated 26 is not written again; the progress bar
    // below still gets all three values.
    EXPECT_EQ(std::count_if(all.begin(), all.end(),
                            [](const std::string &sql) { return sql.starts_with("UPDATE ##ZUNAREINSTALACE"); }),
              2);
    EXPECT_EQ(t.ui.progress, (std::vector<int>{26, 26, 28}));
    EXPECT_EQ(ctx.state.FPozice, 28);
}

TEST_F(LockTest, PoziceWithoutADatabaseOnlyMovesTheBar)
{
    ctx.state.FNazevDatabaze.clear();
    ctx.pozice(ctx, 3);
    EXPECT_EQ(t.ui.progress, (std::vector<int>{3}));
    const auto all = masterSql();
    // The prefix is wider than in the test above, so an update of another table would be caught
    // too.
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const std::string &sql) { return sql.starts_with("UPDATE"); }),
              0);
}

} // namespace

} // namespace zuna::engine::test
