// setupzuna /AUTO as a real process with the offscreen platform: signs in to the stand-in,
// reinstalls one fixture database from start to end through the real driver and closes its
// window by itself; a guard fails the test instead of waiting for good.
#include "tests/e2e/guarded_process.h"
#include "tests/e2e/standin_transcript.h"
#include "tests/services/systemctl_standin.h"
#include "tests/support/database_fixtures.h"
#include "tests/support/temp_dir.h"
#include "tools/tds-standin/fixture_bridge.h"

#include "engine/run/reinstall_lock.h"
#include "tests/engine/transcript.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <regex>

namespace zuna::test {

namespace {

namespace fs = std::filesystem;

constexpr const char *kDatabase = "zIvuz_Alfa";
const std::string kPassword = "tajné'heslo} x";

class AutoRunEndToEnd : public testing::Test {
  protected:
    void SetUp() override
    {
        served = standin::serveFixture(server, loadServerFixture(), [this](const FakeSqlServer::Statement &s) {
            if (!failBackup || !s.sql.starts_with("EXEC IP99_BackupR"))
                return std::optional<FakeAnswer>();
            return std::optional(FakeAnswer::table({DbColumn{"NAVRAT", DbColumnType::Integer}, DbColumn{"TextovaChyba"}},
                                                   {DbRow{"1", "Nedostatek místa na disku"}}));
        });
        server.addLogin("sa", kPassword);
        const auto started = server.start();
        ASSERT_TRUE(started) << started.error();
        port = *started;

        fs::create_directories(programFolder);
        fs::copy_file(ZUNA_SETUPZUNA, programFolder / "setupzuna");
        fs::copy_file(ZUNA_SERVICE_TOOL, programFolder / "ZunaSluzbaInstal");
        // No worker threads: the statements come in one order, as in the run's golden.
        writeFile(programFolder / "setupzuna.ini", "[SQL]\r\nSERVER=127.0.0.1," + std::to_string(port) +
                                                       "\r\nDATABAZEINSTAL=ZIVUZ_INSTAL.DAT\r\nBEZVLAKNA=1\r\n"
                                                       "[AUTOSTART]\r\nUSER=sa\r\n");
        writeFile(programFolder / "setupzuna.local.ini", "[AUTOSTART]\r\nMessageTimeout=1\r\n[SERVICE]\r\nSystemctl=" +
                                                             systemctl.program() + "\r\nUnitFolder=" +
                                                             systemctl.unitFolder() + "\r\nWaitCapSeconds=5\r\n");
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }

    std::string log() const
    {
        return readFile(programFolder / "setupzuna.log") + readFile(programFolder / "setupzunaA.log");
    }

    TempDir dir;
    std::atomic<bool> failBackup = false;
    standin::TdsStandin server;
    standin::ServedFixture served;
    int port = 0;
    fs::path programFolder = dir.path() / "Program Zuna";
    SystemctlStandIn systemctl{dir.path() / "systemd"};
};

TEST_F(AutoRunEndToEnd, ReinstallsOneDatabaseAndClosesItself)
{
    const auto ran = runGuarded((programFolder / "setupzuna").string(), {"/AUTO", kPassword, kDatabase}, "",
                                std::chrono::seconds(120));
    ASSERT_TRUE(ran) << ran.error();
    ASSERT_NE(ran->exitCode, kGuardStopped) << "the unattended window stayed open\n" << log();
    EXPECT_EQ(ran->exitCode, 0) << ran->err << log();
    const std::string text = log();
    EXPECT_NE(text.find("Konec instalace"), std::string::npos) << text;
    EXPECT_EQ(text.find("předčasně"), std::string::npos) << text;
    EXPECT_EQ(text.find(kPassword), std::string::npos) << "the password reached the log";
    EXPECT_FALSE(served.lock->held());

    // The unattended run leaves the service alone (the stand-in systemctl guards the real one).
    EXPECT_TRUE(systemctl.calls().empty());

    // The whole conversation with the server, the service tool's sessions included: the
    // launch adds the database list, the gates, the sessions' end and the backup to the
    // run's reviewed statements, and switches the snapshot option after the gates.
    const std::map<std::string, std::string> abbreviations{
        {std::string(engine::staleLockRule()), "stale lock rule"},
        {std::string(engine::lockCreateStatement()), "lock create"}};
    std::string conversation;
    for (const std::string &line : sessionLines(server.transcript(), abbreviations, programFolder.string()))
        conversation += line + "\n";
    // The backup's file name and the version records carry the time of the run.
    conversation = std::regex_replace(conversation, std::regex(R"(_Reinstalace_\d{8}_\d{4,6}(_\d+)?\.bak)"),
                                      "_Reinstalace_<time>.bak");
    conversation = std::regex_replace(conversation, std::regex(R"(cast\('\d{8}' as Datetime\))"),
                                      "cast('<today>' as Datetime)");
    engine::test::expectGolden("auto_run.txt", conversation);
}

// A database whose reinstall fails ends the unattended run too, with the exit code of a
// failed database: the log viewer, a modal dialog no one would close, is left out.
TEST_F(AutoRunEndToEnd, FailedReinstallStillClosesItself)
{
    failBackup = true;
    const auto ran = runGuarded((programFolder / "setupzuna").string(), {"/AUTO", kPassword, kDatabase}, "",
                                std::chrono::seconds(30));
    ASSERT_TRUE(ran) << ran.error();
    ASSERT_NE(ran->exitCode, kGuardStopped) << "the unattended window stayed open\n" << log();
    const std::string text = log();
    EXPECT_NE(text.find("Reinstalace databáze zIvuz_Alfa se nezdařila"), std::string::npos) << text;
    EXPECT_EQ(text.find("Konec instalace"), std::string::npos) << text;
    EXPECT_EQ(ran->exitCode, 1);
}

} // namespace

} // namespace zuna::test
