// The lock and progress table: taken, refused while another program holds it, dropped only
// by its holder; progress written once per position.
#include "engine/run/reinstall_lock.h"

#include "tests/engine/run/run_fixture.h"

#include <algorithm>

namespace zuna::engine::test {

namespace {

using zuna::test::FakeAnswer;
using zuna::test::FakeSqlServer;

constexpr const char *kExists = "SELECT OBJECT_ID('TEMPDB..##ZUNAREINSTALACE')";
constexpr const char *kOurs = "SELECT TOP 1 CASE WHEN SPID=@@SPID THEN 1 ELSE 0 END FROM ##ZUNAREINSTALACE";
constexpr const char *kDrop = " DROP TABLE TEMPDB..##ZUNAREINSTALACE  ";
constexpr int kOtherProgram = 77;

FakeAnswer integer(long long value)
{
    return FakeAnswer::table({DbColumn{"", DbColumnType::Integer}}, {DbRow{std::to_string(value)}});
}

// ##ZUNAREINSTALACE as the server keeps it across sessions. A session's number is 50 + its
// connection number, as in the fixtures.
struct LockModel {
    bool exists = false;
    int holder = 0;
    bool holderLive = true;     // the holder's session is still this program's
    bool createRace = false;    // another program creates the table just before us
    std::optional<FakeAnswer> answer(const FakeSqlServer::Statement &s)
    {
        const int me = 50 + s.connection;
        if (s.sql == staleLockRule()) {
            if (exists && !holderLive)
                exists = false;
            return FakeAnswer::ok();
        }
        if (s.sql == kExists)
            return integer(exists ? -1523 : 0); // temporary tables have negative ids
        if (s.sql == kOurs)
            return exists ? integer(holder == me ? 1 : 0) : FakeAnswer::error(208, "Invalid object name '##ZUNAREINSTALACE'.");
        if (s.sql == lockCreateStatement()) {
            if (exists || createRace) {
                exists = true;
                holder = holder ? holder : kOtherProgram;
                return FakeAnswer::error(2714, "There is already an object named '##ZUNAREINSTALACE' in the database.");
            }
            exists = true;
            holder = me;
            return FakeAnswer::ok();
        }
        if (s.sql == "select * from ##ZUNAREINSTALACE")
            return FakeAnswer::table({"HOSTNAME", "DBID", "DBNAME", "SPID", "SPUSTENO", "Reinstalace_DB", "procento"},
                                     {DbRow{"UCTARNA-PC                                                                                                                      ",
                                            "7", "zIvuz_Alfa", std::to_string(holder), "2026-12-07 08:05:09.123",
                                            "zIvuz_Alfa                                                                                                                      ",
                                            "26.0000"}});
        if (s.sql == kDrop) {
            exists = false;
            holder = 0;
            return FakeAnswer::ok();
        }
        return std::nullopt;
    }
};

constexpr const char *kRefusal = "Reinstalaci má spuštěn počítač UCTARNA-PC reinstaluje se zIvuz_Alfa.\r\n"
                                 " Reinstalace spustěna v 7.12.26 8:5:9\r\n a už je hotovo 26 %. \r\n"
                                 " více informací v tabulce ##ZUNAREINSTALACE ";

class LockTest : public RunTest {
  protected:
    LockTest()
    {
        server.setResponder([this](const FakeSqlServer::Statement &s) -> std::optional<FakeAnswer> {
            if (auto answer = lock.answer(s))
                return answer;
            return fixture.answer(s);
        });
        connectMaster();
    }
    std::size_t count(const std::string &sql) const
    {
        const auto all = masterSql();
        return static_cast<std::size_t>(std::count(all.begin(), all.end(), sql));
    }
    LockModel lock;
};

TEST_F(LockTest, FreeLockIsTakenOnOurSession)
{
    ctx.state.TichyRezim = true;
    EXPECT_FALSE(KontrolaInstalace(ctx));
    EXPECT_TRUE(lock.exists);
    EXPECT_EQ(lock.holder, 50 + masterConnection);
    EXPECT_EQ(count(std::string(staleLockRule())), 1u);
    EXPECT_TRUE(t.ui.messages.empty());
    EXPECT_TRUE(ctx.state.TichyRezim) << "silent mode comes back as it was";
}

TEST_F(LockTest, AnotherLiveProgramsLockSurvivesAndRefuses)
{
    lock.exists = true;
    lock.holder = kOtherProgram;
    EXPECT_TRUE(KontrolaInstalace(ctx));
    EXPECT_TRUE(lock.exists);
    EXPECT_EQ(lock.holder, kOtherProgram);
    EXPECT_EQ(count(std::string(lockCreateStatement())), 0u);
    ASSERT_EQ(t.ui.messages.size(), 1u);
    EXPECT_EQ(t.ui.messages[0].text, kRefusal);
}

TEST_F(LockTest, LockWhoseHolderIsGoneIsDroppedAndTaken)
{
    lock.exists = true;
    lock.holder = kOtherProgram;
    lock.holderLive = false;
    EXPECT_FALSE(KontrolaInstalace(ctx));
    EXPECT_EQ(lock.holder, 50 + masterConnection);
    EXPECT_TRUE(t.ui.messages.empty());
}

TEST_F(LockTest, CreateLostToAnotherProgramIsARefusal)
{
    lock.createRace = true;
    EXPECT_TRUE(KontrolaInstalace(ctx));
    EXPECT_EQ(lock.holder, kOtherProgram);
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
    connectMaster();
    EXPECT_TRUE(KontrolaInstalace(ctx));
    EXPECT_FALSE(lock.exists);
    ASSERT_FALSE(t.ui.messages.empty()) << "the version message is shown even in silent mode";
}

TEST_F(LockTest, ReleasedOnlyByItsHolder)
{
    lock.exists = true;
    lock.holder = kOtherProgram;
    ZruseniMrize(ctx);
    EXPECT_TRUE(lock.exists);
    EXPECT_EQ(count(kDrop), 0u);

    lock.holder = 50 + masterConnection;
    ZruseniMrize(ctx);
    EXPECT_FALSE(lock.exists);
    EXPECT_EQ(count(kDrop), 1u);
}

TEST_F(LockTest, PoziceWritesOncePerPosition)
{
    ctx.state.FNazevDatabaze = "zIvuz_O'Brien";
    ctx.pozice(ctx, 26);
    ctx.pozice(ctx, 26);
    ctx.pozice(ctx, 28);
    const std::string update26 = "UPDATE ##ZUNAREINSTALACE SET PROCENTO = 26,                             Reinstalace_DB = "
                                 "'zIvuz_O''Brien',                             DBID =DB_ID('zIvuz_O''Brien') where SPID = @@SPID";
    EXPECT_EQ(count(update26), 1u);
    const auto all = masterSql();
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
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const std::string &sql) { return sql.starts_with("UPDATE"); }),
              0);
}

} // namespace

} // namespace zuna::engine::test
