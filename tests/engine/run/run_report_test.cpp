// The run report and the exit code of whole runs driven through VlastniInstalace against
// the fixtures: what each database's entry says comes from what happened to it.
#include "database/connection_routines.h"
#include "engine/run/reinstall_lock.h"
#include "engine/run/reinstall_run.h"
#include "foundation/file_io.h"
#include "foundation/trace_log.h"
#include "reporting/run_report.h"
#include "tests/engine/run/run_fixture.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <stdexcept>

namespace zuna::engine::test {

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The version that the replaced sample-table step writes into REI_AKTMODULY and that the tests
// then expect as versionAfter. It lies between 202601010800, with which Beta is reinstalled, and
// 202701150000, with which Beta is skipped.
constexpr const char *kInstallVersion = "202610260954";

// Runs reinstalls through VlastniInstalace with recorded steps and a clock the test moves itself,
// then reads the report file back. A test changes the fixture, the state or single members of run
// first, and calls runBoth() after that.
class RunReportTest : public RunTest {
  protected:
    // The assignment from recordingRun() replaces the whole of run, so the two steps set after it
    // must stay after it or they would be lost.
    RunReportTest()
    {
        // A fixed start at noon lets the tests compare timestamps and durations exactly.
        t.clock.wall = std::chrono::sys_days{std::chrono::year{2026} / 12 / 17} + 12h;
        ctx.state.FAutoStart = true;
        ctx.state.TichyRezim = true;
        makeBetaReinstallable();
        connectMaster();
        connectInstall();
        listProductDatabases();
        run = recordingRun();
        // The steps take time, and the sample tables bring the package's module rows.
        run.steps.kontrolaTab = [this](Context &, SchemaEngine &) {
            // The call is recorded by hand, since this lambda takes the place of the recording
            // step. Each database costs 1.5 seconds here.
            calls.push_back("kontrolaTab");
            t.clock.advance(1500ms);
        };
        run.steps.VzoroveTabulky = [this](Context &c, bool) {
            calls.push_back("VzoroveTabulky");
            // Puts the package's version into the database being reinstalled, as named by
            // FRei_databaze, so that reading the version again after the run gives a different
            // answer than before it.
            fixture.database(c.state.FRei_databaze)->tables["REI_AKTMODULY"].rows[0][1] = kInstallVersion;
            serveFixture();
            return true;
        };
    }

    // Beta as an older database of the same edition as the package.
    void makeBetaReinstallable()
    {
        zuna::test::DatabaseFixture &beta = *fixture.database("zIvuz_Beta");
        beta.tables["REI_AKTMODULY"].rows[0][1] = "202601010800";
        // Column 3 is emptied in every row, so Beta raises no edition question;
        // EditionAnsweredNoSkipsADatabase sets the same column in Alfa to provoke one.
        for (DbRow &row : beta.tables["T09VERZE"].rows)
            row[3] = std::nullopt;
        serveFixture();
    }

    // Replaces the older version that the constructor gave Beta with one later than the package's.
    // Call it before runBoth().
    void restoreBetaNewer()
    {
        fixture.database("zIvuz_Beta")->tables["REI_AKTMODULY"].rows[0][1] = "202701150000";
        serveFixture();
    }

    // VlastniInstalace finds its database in FNazevDatabaze, so the name is set first. The result
    // says whether the batch may go on, not whether this database succeeded: an exception inside a
    // database still gives true, a failed backup gives false.
    bool reinstall(const std::string &database)
    {
        ctx.state.FNazevDatabaze = database;
        return VlastniInstalace(ctx, run);
    }

    // Both databases in list order, as the launch runs them; stops where the batch stops.
    int runBoth()
    {
        reporting::beginRunReport(ctx);
        for (const char *name : {"zIvuz_Alfa", "zIvuz_Beta"})
            if (!reinstall(name))
                break;
        // Reached after a break as well, so a stopped batch also gets its report and exit code.
        return reporting::finishRunReport(ctx);
    }

    // Reads the file anew at each call, so a copy kept from an earlier call can be compared with
    // the present state. A missing file is noted as a failure and gives a null value.
    json report() const
    {
        auto text = readWholeFile(reporting::runReportPath(ctx.state));
        EXPECT_TRUE(text && *text) << "no setupzunaA.json";
        return text && *text ? json::parse(**text) : json();
    }

    // Finds the entry by name, whatever its place in the list. An unknown name adds a failure and
    // gives a null value.
    json database(const std::string &name) const
    {
        const json r = report();
        for (const json &db : r["databases"])
            if (db["name"] == name)
                return db;
        ADD_FAILURE() << "no entry for " << name;
        return json();
    }

    // The steps and hooks that reinstall() hands to VlastniInstalace; tests overwrite single
    // members to make one step fail.
    ReinstallRun run;
};

TEST_F(RunReportTest, TwoDatabasesReinstalled)
{
    EXPECT_EQ(runBoth(), reporting::kExitAllReinstalled);
    const json r = report();
    EXPECT_EQ(r["mode"], "/AUTO");
    EXPECT_EQ(r["server"], "srv");
    EXPECT_EQ(r["started"], "2026-12-17T12:00:00Z");
    // Two databases at 1.5 seconds each: 12:00:00 plus 3 seconds.
    EXPECT_EQ(r["ended"], "2026-12-17T12:00:03Z");
    EXPECT_EQ(r["result"], "all_reinstalled");
    EXPECT_EQ(r["exitCode"], 0);
    EXPECT_TRUE(r["startFailure"].is_null());
    ASSERT_EQ(r["databases"].size(), 2u);
    EXPECT_EQ(r["databases"][0]["name"], "zIvuz_Alfa") << "list order";

    const json alfa = database("zIvuz_Alfa");
    EXPECT_EQ(alfa["outcome"], "reinstalled");
    EXPECT_EQ(alfa["versionBefore"], "202509010800");
    EXPECT_EQ(alfa["versionAfter"], kInstallVersion) << "read again after the reinstall";
    EXPECT_DOUBLE_EQ(alfa["durationSeconds"].get<double>(), 1.5);
    EXPECT_EQ(alfa["errorCount"], 0);
    EXPECT_TRUE(alfa["error"].is_null());
    EXPECT_TRUE(alfa["reason"].is_null());
    EXPECT_EQ(alfa["started"], "2026-12-17T12:00:00Z");
    EXPECT_EQ(database("zIvuz_Beta")["versionBefore"], "202601010800");
    // Beta begins at 12:00:01.5, and the report drops the fraction.
    EXPECT_EQ(database("zIvuz_Beta")["started"], "2026-12-17T12:00:01Z");
    EXPECT_EQ(reporting::programExitCode(ctx.state), 0);
}

// Only Alfa throws, so Beta shows that the batch continues, and one failure among two is enough
// for kExitNotAllReinstalled.
TEST_F(RunReportTest, ExceptionInsideADatabaseIsItsFailure)
{
    // The run answers true and goes on; the report must not call it a success.
    run.steps.kontrolaTab = [](Context &c, SchemaEngine &) {
        if (c.state.FRei_databaze == "zIvuz_Alfa")
            throw std::runtime_error("Deadlock victim");
    };
    EXPECT_EQ(runBoth(), reporting::kExitNotAllReinstalled);
    const json alfa = database("zIvuz_Alfa");
    EXPECT_EQ(alfa["outcome"], "failed");
    // The exception's own text with "Chyba " put in front.
    EXPECT_EQ(alfa["error"], "Chyba Deadlock victim");
    EXPECT_TRUE(alfa["versionAfter"].is_null()) << "unknown after a failure";
    EXPECT_EQ(alfa["errorCount"], 1);
    EXPECT_EQ(database("zIvuz_Beta")["outcome"], "reinstalled");
    EXPECT_EQ(report()["result"], "not_all_reinstalled");
}

// The step reports two errors for Beta and still returns true, so the database counts as finished
// but gets an outcome of its own. The count belongs to the database, firstError keeps the earlier
// of the two, and the version is still read afterwards.
TEST_F(RunReportTest, SqlErrorsCountPerDatabase)
{
    run.steps.Nasazenivseho = [](Context &c, InstallScripts) {
        if (c.state.FRei_databaze == "zIvuz_Beta") {
            _error(c, "Chyba u SQL prikazu", "Invalid column name 'X'.", true);
            _error(c, "Chyba u SQL prikazu", "Invalid column name 'Y'.", true);
        }
        return true;
    };
    EXPECT_EQ(runBoth(), reporting::kExitNotAllReinstalled);
    EXPECT_EQ(database("zIvuz_Alfa")["errorCount"], 0);
    const json beta = database("zIvuz_Beta");
    EXPECT_EQ(beta["outcome"], "reinstalled_with_sql_errors");
    EXPECT_EQ(beta["errorCount"], 2);
    EXPECT_EQ(beta["firstError"], "Chyba u SQL prikazu Invalid column name 'X'.");
    EXPECT_EQ(beta["versionAfter"], kInstallVersion);
}

// A skipped database is no failure and has no errors, yet the run no longer counts as all
// reinstalled. Both versions are the same because nothing was installed.
TEST_F(RunReportTest, VersionGateSkipsADatabase)
{
    restoreBetaNewer();
    EXPECT_EQ(runBoth(), reporting::kExitNotAllReinstalled);
    const json beta = database("zIvuz_Beta");
    EXPECT_EQ(beta["outcome"], "skipped");
    EXPECT_EQ(beta["reason"], "version_gate");
    EXPECT_EQ(beta["versionBefore"], "202701150000");
    EXPECT_EQ(beta["versionAfter"], "202701150000");
    EXPECT_EQ(beta["errorCount"], 0);
    EXPECT_EQ(database("zIvuz_Alfa")["outcome"], "reinstalled");
}

// The "K" in the last T09VERZE row makes Alfa's edition differ, which brings up the question. The
// answer is set before the run because the question comes in the middle of it.
TEST_F(RunReportTest, EditionAnsweredNoSkipsADatabase)
{
    fixture.database("zIvuz_Alfa")->tables["T09VERZE"].rows.back()[3] = "K";
    serveFixture();
    t.ui.answerNext(mrNo);
    EXPECT_EQ(runBoth(), reporting::kExitNotAllReinstalled);
    EXPECT_EQ(database("zIvuz_Alfa")["reason"], "edition_declined");
    EXPECT_EQ(database("zIvuz_Beta")["outcome"], "reinstalled");
}

// The hook's false makes VlastniInstalace return false, so runBoth() stops before Beta. Beta is
// named in dx_seznam and still gets an entry, with the reason not_run and no version, as it was
// not looked at.
TEST_F(RunReportTest, FailedBackupEndsTheBatch)
{
    run.hooks.BackupDatabaze = [](Context &) { return false; };
    ctx.state.dx_seznam = {"zIvuz_Alfa", "zIvuz_Beta"};
    EXPECT_EQ(runBoth(), reporting::kExitNotAllReinstalled);
    const json r = report();
    ASSERT_EQ(r["databases"].size(), 2u);
    EXPECT_EQ(r["databases"][0]["outcome"], "failed");
    EXPECT_EQ(r["databases"][0]["error"], "Záloha databáze zIvuz_Alfa se nezdařila, reinstalace přerušena");
    EXPECT_EQ(r["databases"][1]["name"], "zIvuz_Beta");
    EXPECT_EQ(r["databases"][1]["outcome"], "skipped");
    EXPECT_EQ(r["databases"][1]["reason"], "not_run");
    EXPECT_TRUE(r["databases"][1]["versionBefore"].is_null());

    // The launch may end the run twice (its stop and its end): one report.
    EXPECT_EQ(reporting::finishRunReport(ctx, StartFailure::Stopped), reporting::kExitNotAllReinstalled);
    // The whole file is unchanged, so the StartFailure::Stopped of the second call has not found
    // its way into startFailure.
    EXPECT_EQ(report(), r);
}

TEST_F(RunReportTest, LoginRefusedStartsNothing)
{
    // The constructor has already signed in, so the connection is closed to make the login below a
    // new one that the server can refuse.
    ctx.state.ADC_master->close();
    server.refuseLogin({DbError{"Login failed for user 'sa'.", 18456, "28000"}});
    reporting::beginRunReport(ctx);
    DbConnection *master = connectionOf(ctx, ConnectionRole::Master);
    master->setConnectionString(Sestavuj(ctx, "master"));
    ASSERT_FALSE(connectWithHooks(ctx, *master, ConnectionRole::Master).has_value());

    EXPECT_EQ(reporting::finishRunReport(ctx, StartFailure::LoginRefused), reporting::kExitNothingStarted);
    const json r = report();
    EXPECT_EQ(r["startFailure"], "login_refused");
    EXPECT_EQ(r["result"], "nothing_started");
    EXPECT_TRUE(r["databases"].empty());
    EXPECT_EQ(reporting::programExitCode(ctx.state), 2);
}

// KontrolaInstalace answers true when another program holds the lock. The caller passes that
// reason on to finishRunReport, and the name left in dx_seznam must not turn into a not_run entry.
TEST_F(RunReportTest, LockOfAnotherProgramStartsNothing)
{
    auto lock = std::make_shared<LockModel>();
    lock->exists = true;
    lock->holder = LockModel::kOtherProgram;
    // The lambda holds its own shared_ptr, so the model lives as long as the responder.
    server.setResponder([lock](const zuna::test::FakeSqlServer::Statement &s) { return lock->answer(s); });
    ctx.state.dx_seznam = {"zIvuz_Alfa"}; // left from an earlier run: not this run's
    reporting::beginRunReport(ctx);
    ASSERT_TRUE(KontrolaInstalace(ctx));
    EXPECT_EQ(reporting::finishRunReport(ctx, StartFailure::LockHeld), reporting::kExitNothingStarted);
    EXPECT_EQ(report()["startFailure"], "lock_held");
    EXPECT_TRUE(report()["databases"].empty());
}

TEST_F(RunReportTest, NamedDatabaseMissingFromTheServerStartsNothing)
{
    // An unattended run whose database is not listed runs no database and still ends.
    reporting::beginRunReport(ctx);
    // No database was run and no start failure was given, which still ends as nothing started,
    // with a null startFailure.
    EXPECT_EQ(reporting::finishRunReport(ctx), reporting::kExitNothingStarted);
    EXPECT_TRUE(report()["startFailure"].is_null());
}

// The password mixes characters that have a meaning in JSON, SQL text and connection strings with
// a non-ASCII letter. It goes in by two routes, an exception text and an SQL error, and must be
// absent from both the report and the history.
TEST_F(RunReportTest, HostilePasswordNeverReachesTheFile)
{
    const std::string password = "P\"a}s;s'w{o\\rd ř";
    ctx.state.FPassword = password;
    run.steps.kontrolaTab = [password](Context &c, SchemaEngine &) {
        if (c.state.FRei_databaze == "zIvuz_Alfa")
            throw std::runtime_error("Login failed: PWD={" + password + "} and '" + password + "'");
    };
    run.steps.Nasazenivseho = [password](Context &c, InstallScripts) {
        _error(c, "Chyba u SQL prikazu", "password " + password + " refused", true);
        return true;
    };
    EXPECT_EQ(runBoth(), reporting::kExitNotAllReinstalled);
    for (const std::string &path : {reporting::runReportPath(ctx.state), reporting::runHistoryPath(ctx.state)}) {
        const std::string text = readWholeFile(path)->value_or("");
        // The searches below would all pass on an empty text, so that case is ruled out first.
        ASSERT_FALSE(text.empty()) << path;
        EXPECT_EQ(text.find(password), std::string::npos) << path;
        EXPECT_EQ(text.find(json(password).dump()), std::string::npos) << path << ": JSON-escaped form";
        // None of these three characters is escaped in JSON, so this piece would be found in the
        // plain and in the escaped form alike.
        EXPECT_EQ(text.find("w{o"), std::string::npos) << path << ": a piece of it";
    }
    // The rest of the message must survive; dropping the whole error would also hide the password.
    EXPECT_NE(database("zIvuz_Alfa")["error"].get<std::string>().find("Login failed"), std::string::npos) << database("zIvuz_Alfa").dump();
}

} // namespace

} // namespace zuna::engine::test
