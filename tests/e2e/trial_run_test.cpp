// setupzuna /ZKOUSKA as a real process: the reinstall rehearsed on a restored copy of a
// fixture database through the real driver to the stand-in; the production database is only
// backed up, the copy and the backup file are gone at the end.
#include "tests/e2e/guarded_process.h"
#include "tests/services/systemctl_standin.h"
#include "tests/support/database_fixtures.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trial_batches.h"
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
        // The release drops a table the database has: the production database holds it,
        // the backup carries it to the copy.
        test::ServerFixture fixture = loadServerFixture();
        fixture.database(kDatabase)->tables["ZAK_STARA"] = FixtureTable{{DbColumn{"ID"}}, {DbRow{"1"}, DbRow{"2"}, DbRow{"3"}}, {}};
        fixture.database(kDatabase)->tableSpelling["ZAK_STARA"] = "ZAK_STARA";
        // ... and describes a new one.
        fixture.database("ZIVUZ_INSTALC")->tables["REI_SLOUPCE"].rows.push_back(
            DbRow{"ZAK_NOVA", "6", "ID", "1", "int", "4", "10", "0", "0", "0", std::nullopt, "0", "0", std::nullopt});
        served = standin::serveFixture(server, std::move(fixture), [this](const FakeSqlServer::Statement &s) {
            return answerForTheCopy(s);
        });
        server.addLogin("sa", kPassword);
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

    // What the server's catalog tells the engine about the copy: a table to drop, one to add,
    // a column to add, one changed, a table past the column-id limit to rebuild. Asked about
    // the copy only; the production database is never asked.
    std::optional<FakeAnswer> answerForTheCopy(const FakeSqlServer::Statement &s) const
    {
        const std::string copy = "[" + std::string(kCopy) + "]";
        const auto about = [&](std::string_view start, std::string_view names) {
            return s.sql.starts_with(start) && s.sql.find(names) != std::string::npos;
        };
        if (failOnCopy && s.database == kCopy && s.sql.starts_with("UPDATE T09VERZE SET PORADI"))
            return FakeAnswer::error(207, "Invalid column name 'PORADI'.");
        if (about("select TableName=S.name+'.['+T.name+']'", copy + ".sys.tables"))
            return FakeAnswer::table(std::vector<std::string>{"TableName", "ID", "Quoted"}, {DbRow{"dbo.[ZAK_STARA]", "99", "[dbo].[ZAK_STARA]"}});
        if (about("select name,id from REI_TABULKY", copy + "..sysobjects"))
            return FakeAnswer::table(std::vector<std::string>{"name", "id"}, {DbRow{"ZAK_NOVA", "6"}});
        if (about("select TableName,Table_ID,Col_name,Col_ID from REI_Sloupce", copy + "..##SloupceA"))
            return FakeAnswer::table(std::vector<std::string>{"TableName", "Table_ID", "Col_name", "Col_ID"}, {DbRow{"ZAKAZNIK", "4", "KOD", "3"}});
        if (about("select S.TableName,S.COL_NAME,", copy + "..##SloupceA"))
            return FakeAnswer::table(std::vector<std::string>{"TableName", "COL_NAME", "COL_TYPENAME_OLD", "COL_TYPENAME", "COL_LEN_Old",
                                      "COL_PREC_Old", "COL_SCALE_Old", "COL_TYPENAME", "COL_LEN", "COL_PREC", "COL_SCALE"},
                                     {DbRow{"ZAKAZNIK", "NAZEV", "nvarchar", "nvarchar", "100", "50", std::nullopt,
                                            "nvarchar", "200", "100", std::nullopt}});
        // Two procedures recorded before the drop; the release ships one of them again.
        if (s.database == kCopy && s.sql == "select * from ##Object order by trideni,ID")
            return FakeAnswer::table(std::vector<std::string>{"Name", "text", "textCreate", "textAlter", "trideni", "ID",
                                                              "TYPOBJEKTU"},
                                     {DbRow{"IP_ZAKAZNIK", "", "", "", "2", "11", "P "},
                                      DbRow{"IP_STARA", "", "", "", "2", "12", "P "}});
        if (s.database == kCopy && s.sql.starts_with("select TableName=name,max_column_id_used"))
            return FakeAnswer::table(std::vector<std::string>{"TableName", "max_column_id_used"}, {DbRow{"ZAK_ZMENY", "20001"}});
        return std::nullopt;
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

    // Batches and RPCs from the trial's first statement (the file list for the space check)
    // to its last (the backup file's deletion), and the connections that sent them;
    // transaction requests are no statements (the driver adds one of its own when autocommit
    // comes back on).
    std::pair<long long, std::set<int>> requestsOfTheTrial() const
    {
        using Kind = standin::TranscriptEntry::Kind;
        long long requests = 0;
        long long upToLast = 0;
        std::set<int> connections;
        bool begun = false;
        for (const standin::TranscriptEntry &entry : server.transcript()) {
            if (entry.kind != Kind::Batch && entry.kind != Kind::Rpc)
                continue;
            begun = begun || entry.text.starts_with("SELECT DB_NAME(f.database_id)");
            if (!begun)
                continue;
            ++requests;
            connections.insert(entry.connection);
            if (entry.text.starts_with("EXECUTE master.dbo.xp_delete_file"))
                upToLast = requests;
        }
        return {upToLast, connections};
    }

    int connectionOf(const std::string &batchStart) const
    {
        for (const standin::TranscriptEntry &entry : server.transcript())
            if (entry.text.starts_with(batchStart))
                return entry.connection;
        return -1;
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
    // The procedures go out on the script runner's worker connections.
    std::string ini = readFile(programFolder / "setupzuna.ini");
    ini.replace(ini.find("BEZVLAKNA=1"), 11, "BEZVLAKNA=0");
    writeFile(programFolder / "setupzuna.ini", ini);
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
    EXPECT_TRUE(z["firstErrorStatement"].is_null());
    EXPECT_EQ(z["versionBefore"], "202509010800");
    EXPECT_GT(z["expectedDurationMs"].get<long long>(), 0);

    // What the upgrade changes, with the copy's rows before and after.
    const nlohmann::json &changes = z["changes"];
    EXPECT_EQ(changes["tables"], nlohmann::json::parse(R"({
        "added": [{"name": "ZAK_NOVA", "rowsBefore": null, "rowsAfter": 0, "failed": false}],
        "dropped": [{"name": "dbo.[ZAK_STARA]", "rowsBefore": 3, "rowsAfter": null, "failed": false}],
        "rebuilt": [{"name": "ZAK_ZMENY", "rowsBefore": 2, "rowsAfter": 2, "failed": false}]})"))
        << changes.dump();
    EXPECT_EQ(changes["columns"], nlohmann::json::parse(R"({
        "added": [{"table": "ZAKAZNIK", "column": "KOD", "failed": false}],
        "changed": [{"table": "ZAKAZNIK", "column": "NAZEV", "failed": false}],
        "dropped": []})"))
        << changes.dump();
    EXPECT_EQ(changes["objects"]["dropped"], nlohmann::json::parse(R"([
        {"kind": "P", "name": "IP_ZAKAZNIK", "failed": false}, {"kind": "P", "name": "IP_STARA", "failed": false}])"))
        << changes.dump();
    EXPECT_EQ(changes["objects"]["droppedNotCreated"], nlohmann::json::parse(R"([{"kind": "P", "name": "IP_STARA"}])"));
    EXPECT_EQ(changes["objects"]["new"], nlohmann::json::parse(R"([
        {"kind": "V", "name": "dbo.V_ZAKAZNIK"}, {"kind": "TR", "name": "dbo.TR_ZAKAZNIK"}])"))
        << changes.dump();
    EXPECT_EQ(changes["versionScripts"], nlohmann::json::parse(R"([
        {"kind": "pred", "number": 121, "failed": false}, {"kind": "po", "number": 121, "failed": false},
        {"kind": "konec", "number": 121, "failed": false}])"))
        << changes.dump();
    EXPECT_NE(text.find("Zkušební reinstalace: přegenerovaná tabulka ZAK_ZMENY, řádků před 2, po 2"), std::string::npos);
    EXPECT_NE(text.find("tabulky: +1 −1, přegenerováno 1; sloupce: +1 ~1 −0"), std::string::npos) << text;

    // Every phase in order; each sent statements, and together they are every request the
    // trial's connections made, from the space check to the backup file's deletion.
    std::vector<std::string> names;
    long long statements = 0;
    for (const auto &phase : z["phases"]) {
        names.push_back(phase["name"]);
        EXPECT_TRUE(phase["done"].get<bool>()) << phase.dump();
        EXPECT_GT(phase["statements"].get<long long>(), 0) << phase.dump();
        EXPECT_EQ(phase["errors"], 0) << phase.dump();
        statements += phase["statements"].get<long long>();
    }
    EXPECT_EQ(names, (std::vector<std::string>{"kontrola", "zaloha", "obnova", "priprava", "cteni",
                                               "TvorbaVsechObjektu", "VypniConstraints", "kontrolaTab",
                                               "VzoroveTabulky", "Nasazenivseho", "zaver", "uklid"}));
    EXPECT_EQ(statements, z["statements"].get<long long>());
    const auto [requests, connections] = requestsOfTheTrial();
    EXPECT_EQ(statements, requests);
    // Among them a worker of the script runner: the procedure went out on a connection of
    // its own, not on the data connection that created the view.
    EXPECT_NE(connectionOf("create procedure dbo.IP_ZAKAZNIK"), connectionOf("create view dbo.V_ZAKAZNIK"));
    EXPECT_TRUE(connections.contains(connectionOf("create procedure dbo.IP_ZAKAZNIK")));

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
    EXPECT_EQ(productionNamedByTheTrial(server.batches(), kDatabase, kCopy, "/var/opt/mssql/data/"),
              std::vector<std::string>{});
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
    // The statement behind it, and where it failed: the first version-script kind runs in
    // the objects' step.
    EXPECT_EQ(z["firstErrorStatement"], "UPDATE T09VERZE SET PORADI = 2 WHERE ISNULL(PORADI,0) = 0 ") << z.dump();
    EXPECT_EQ(z["firstErrorPhase"], "TvorbaVsechObjektu") << z.dump();
    EXPECT_GE(z["errorCount"].get<int>(), 1);
    int phaseErrors = 0;
    for (const auto &phase : z["phases"])
        phaseErrors += phase["errors"].get<int>();
    EXPECT_EQ(phaseErrors, z["errorCount"].get<int>()) << z.dump();
    EXPECT_NE(log().find("Zkušební reinstalace: první chyba v příkazu UPDATE T09VERZE SET PORADI"), std::string::npos);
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
