// setupzuna /ZKOUSKA as a real process: the reinstall rehearsed on a restored copy of a
// fixture database through the real driver to the stand-in; the production database is only
// backed up, the copy and the backup file are gone at the end.
#include "tests/e2e/guarded_process.h"
#include "tests/services/systemctl_standin.h"
#include "tests/support/database_fixtures.h"
#include "tests/support/temp_dir.h"
#include "tools/tds-standin/fixture_bridge.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdlib>
#include <regex>
#include <set>

namespace zuna::test {

namespace {

namespace fs = std::filesystem;

constexpr const char *kDatabase = "zIvuz_Alfa";
constexpr const char *kCopy = "zIvuz_Alfa_ZKOUSKA";
const std::string kPassword = "tajné'heslo} x";

class TrialRunEndToEnd : public testing::Test {
  protected:
    void SetUp() override
    {
        served = standin::serveFixture(server, loadServerFixture(), [this](const FakeSqlServer::Statement &s) {
            if (failOnCopy && s.database == kCopy && s.sql.starts_with("UPDATE T09VERZE SET PORADI"))
                return std::optional(FakeAnswer::error(207, "Invalid column name 'PORADI'."));
            return std::optional<FakeAnswer>();
        });
        server.addLogin("sa", kPassword);
        // As in the /AUTO run: kept off until the snapshot switch and the stale-lock batch are mended.
        server.setAlterDatabaseEndsSessions(false);
        server.setTemporaryTablesChecked(false);
        const auto started = server.start();
        ASSERT_TRUE(started) << started.error();

        fs::create_directories(programFolder);
        fs::copy_file(ZUNA_SETUPZUNA, programFolder / "setupzuna");
        fs::copy_file(ZUNA_SERVICE_TOOL, programFolder / "ZunaSluzbaInstal");
        writeFile(programFolder / "setupzuna.ini", "[SQL]\r\nSERVER=127.0.0.1," + std::to_string(*started) +
                                                       "\r\nDATABAZEINSTAL=ZIVUZ_INSTAL.DAT\r\nBEZVLAKNA=1\r\n"
                                                       "[AUTOSTART]\r\nUSER=sa\r\n");
        localIni = "[AUTOSTART]\r\nMessageTimeout=1\r\n[SERVICE]\r\nSystemctl=" + systemctl.program() +
                   "\r\nUnitFolder=" + systemctl.unitFolder() + "\r\nWaitCapSeconds=5\r\n";
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }

    int runTrial()
    {
        writeFile(programFolder / "setupzuna.local.ini", localIni);
        const auto ran = runGuarded((programFolder / "setupzuna").string(), {"/ZKOUSKA", kPassword, kDatabase}, "",
                                    std::chrono::seconds(120));
        EXPECT_TRUE(ran) << ran.error();
        if (!ran)
            return -1;
        EXPECT_NE(ran->exitCode, kGuardStopped) << "the trial's window stayed open\n" << log();
        return ran->exitCode;
    }

    std::string log() const
    {
        return readFile(programFolder / "setupzuna.log") + readFile(programFolder / "setupzunaA.log");
    }

    nlohmann::json report() const
    {
        return nlohmann::json::parse(readFile(programFolder / "setupzunaZ.json"));
    }

    std::vector<std::string> batchesNaming(const std::string &name) const
    {
        std::vector<std::string> found;
        for (const std::string &sql : server.batches())
            if (sql.find(name) != std::string::npos)
                found.push_back(sql);
        return found;
    }

    TempDir dir;
    std::atomic<bool> failOnCopy = false;
    standin::TdsStandin server;
    standin::ServedFixture served;
    fs::path programFolder = dir.path() / "Program Zuna";
    std::string localIni;
    SystemctlStandIn systemctl{dir.path() / "systemd"};
};

TEST_F(TrialRunEndToEnd, RehearsesOnACopyAndLeavesProductionUntouched)
{
    EXPECT_EQ(runTrial(), 0) << log();
    const std::string text = log();
    EXPECT_EQ(text.find(kPassword), std::string::npos) << "the password reached the log";
    EXPECT_NE(text.find("proběhla bez chyb"), std::string::npos) << text;

    const nlohmann::json z = report();
    EXPECT_EQ(z["database"], kDatabase);
    EXPECT_EQ(z["copy"], kCopy);
    EXPECT_EQ(z["outcome"], "reinstalled");
    EXPECT_EQ(z["errorCount"], 0);
    EXPECT_TRUE(z["firstError"].is_null());
    EXPECT_TRUE(z["versionBefore"].is_string()) << z.dump();
    EXPECT_GT(z["expectedDurationMs"].get<long long>(), 0);
    ASSERT_EQ(z["phases"].size(), 4u) << z.dump();
    for (const auto &phase : z["phases"])
        EXPECT_TRUE(phase["done"].get<bool>()) << z.dump();

    // The copy and its backup are gone; the server still has the production database.
    EXPECT_EQ(served.fixture->database(kCopy), nullptr);
    EXPECT_NE(served.fixture->database(kDatabase), nullptr);
    EXPECT_EQ(served.volumes->deletedFiles, std::set<std::string>{"/var/opt/mssql/data/zIvuz_Alfa_ZKOUSKA.bak"});
    EXPECT_EQ(batchesNaming("DROP DATABASE [" + std::string(kCopy) + "]").size(), 1u);
    EXPECT_EQ(readFile(programFolder / "setupzuna.local.ini").find(kCopy), std::string::npos);

    // No session ever enters the production database, and from the backup on the only
    // statement that names it is the COPY_ONLY backup (the list step before it reads the
    // database list as a reinstall does).
    for (const standin::TranscriptEntry &entry : server.transcript())
        EXPECT_NE(entry.database, kDatabase) << entry.text;
    const std::vector<std::string> batches = server.batches();
    const auto backup = std::find_if(batches.begin(), batches.end(),
                                     [](const std::string &sql) { return sql.starts_with("BACKUP DATABASE"); });
    ASSERT_NE(backup, batches.end());
    EXPECT_EQ(*backup, "BACKUP DATABASE [zIvuz_Alfa] TO DISK = N'/var/opt/mssql/data/zIvuz_Alfa_ZKOUSKA.bak' WITH "
                       "COPY_ONLY, INIT");
    const std::regex production(R"(zIvuz_Alfa(?!_ZKOUSKA))", std::regex::icase);
    // The restore's MOVE names the backup's logical files, which carry the database's name;
    // their new files are the copy's own.
    const std::regex logicalNames(R"(MOVE N'[^']*' TO N'/var/opt/mssql/data/zIvuz_Alfa_ZKOUSKA_[^']*')");
    for (auto it = backup + 1; it != batches.end(); ++it)
        EXPECT_FALSE(std::regex_search(std::regex_replace(*it, logicalNames, ""), production)) << *it;
    for (auto it = batches.begin(); it != backup; ++it)
        if (std::regex_search(*it, production))
            EXPECT_TRUE(std::regex_search(*it, std::regex(R"(^\s*(SELECT|IF) OBJECT_ID\()"))) << *it;
    // Nothing reaches outside: no service, no safety backup procedure.
    EXPECT_TRUE(systemctl.calls().empty());
    EXPECT_TRUE(batchesNaming("IP99_BackupR").empty());
}

TEST_F(TrialRunEndToEnd, FailingUpgradeStatementOnTheCopyIsReportedAndTheCopyStillDropped)
{
    failOnCopy = true;
    EXPECT_EQ(runTrial(), 1) << log();
    const nlohmann::json z = report();
    ASSERT_TRUE(z["firstError"].is_string()) << z.dump();
    EXPECT_NE(z["firstError"].get<std::string>().find("PORADI"), std::string::npos) << z.dump();
    EXPECT_GE(z["errorCount"].get<int>(), 1);
    EXPECT_EQ(served.fixture->database(kCopy), nullptr);
    EXPECT_EQ(served.volumes->deletedFiles, std::set<std::string>{"/var/opt/mssql/data/zIvuz_Alfa_ZKOUSKA.bak"});
}

TEST_F(TrialRunEndToEnd, NotEnoughSpaceRefusesBeforeAnythingIsCreated)
{
    served.volumes->volumeFreeBytes = 4 * 1024 * 1024;
    EXPECT_EQ(runTrial(), 2) << log();
    EXPECT_NE(log().find("není pro kopii místo"), std::string::npos) << log();
    EXPECT_TRUE(batchesNaming("BACKUP DATABASE").empty());
    EXPECT_TRUE(batchesNaming("RESTORE DATABASE [" + std::string(kCopy)).empty());
    EXPECT_FALSE(fs::exists(programFolder / "setupzunaZ.json"));
}

TEST_F(TrialRunEndToEnd, CopyLeftByAnInterruptedTrialIsDroppedAtTheNextStart)
{
    test::DatabaseFixture leftover = *served.fixture->database(kDatabase);
    leftover.name = kCopy;
    // Its files as the trial names a copy's: the copy's name, then the logical name.
    leftover.files = {"/var/opt/mssql/data/zIvuz_Alfa_ZKOUSKA_zIvuz_Alfa_ZKOUSKA.mdf",
                      "/var/opt/mssql/data/zIvuz_Alfa_ZKOUSKA_zIvuz_Alfa_ZKOUSKA_log.ldf"};
    served.fixture->databases.push_back(leftover);
    served.fixture->databaseOrder.push_back(kCopy);
    server.addDatabase(kCopy);
    localIni += "[TRIAL]\r\nCopy=" + std::string(kCopy) + "\r\n";
    EXPECT_EQ(runTrial(), 0) << log();
    EXPECT_NE(log().find("z přerušené zkušební reinstalace"), std::string::npos) << log();
    // Dropped at the start, then the new copy under the same free name, dropped at the end.
    EXPECT_EQ(batchesNaming("DROP DATABASE [" + std::string(kCopy) + "]").size(), 2u);
    EXPECT_EQ(report()["copy"], kCopy);
    EXPECT_EQ(served.fixture->database(kCopy), nullptr);
}

} // namespace

} // namespace zuna::test
