// The reinstall run's test fixture.
#include "tests/engine/run/run_fixture.h"

#include "database/connection_routines.h"
#include "engine/objects/deployment.h"
#include "engine/run/database_settings.h"
#include "engine/run/install_restore.h"
#include "engine/run/reinstall_lock.h"
#include "foundation/trace_log.h"

#include <algorithm>

namespace zuna::engine::test {

namespace {

using zuna::test::FakeAnswer;

// Both queries must equal the engine's text exactly; a statement that differs falls through to the
// fixture's answers.
constexpr const char *kExists = "SELECT OBJECT_ID('TEMPDB..##ZUNAREINSTALACE')";
constexpr const char *kOurs = "SELECT TOP 1 CASE WHEN SPID=@@SPID THEN 1 ELSE 0 END FROM ##ZUNAREINSTALACE";

// A single row with one unnamed column, the shape of a scalar query's result.
FakeAnswer integer(long long value)
{
    return FakeAnswer::table({DbColumn{"", DbColumnType::Integer}}, {DbRow{std::to_string(value)}});
}

} // namespace

// Plays the server's side of the lock table. An empty result means the statement is not about the
// lock, and the caller goes on to its next source of answers.
std::optional<FakeAnswer> LockModel::answer(const zuna::test::FakeSqlServer::Statement &s)
{
    // Connection 1 becomes session 51; the tests compute the same number from masterConnection.
    const int me = 50 + s.connection;
    // Drops the table when its holder is gone but keeps the holder number, which the next create
    // overwrites.
    if (s.sql == staleLockRule()) {
        if (exists && !holderLive)
            exists = false;
        return FakeAnswer::ok();
    }
    if (s.sql == kExists)
        return integer(exists ? -1523 : 0); // temporary tables have negative ids
    // Without the table this is an error, as on a real server, and not an answer of 0.
    if (s.sql == kOurs)
        return exists ? integer(holder == me ? 1 : 0)
                      : FakeAnswer::error(208, "Invalid object name '##ZUNAREINSTALACE'.");
    if (s.sql == lockCreateStatement()) {
        // With createRace the create fails even though the existence query has just answered 0. A
        // holder already set is kept; a 0 becomes kOtherProgram.
        if (exists || createRace) {
            exists = true;
            holder = holder ? holder : kOtherProgram;
            return FakeAnswer::error(2714, "There is already an object named '##ZUNAREINSTALACE' in the database.");
        }
        exists = true;
        holder = me;
        return FakeAnswer::ok();
    }
    if (s.sql == "select * from ##ZUNAREINSTALACE") {
        // Ten characters of text plus 118 blanks make 128, like a fixed-width column, so the
        // engine has to trim before it shows the names.
        const std::string padding(118, ' ');
        return FakeAnswer::table({"HOSTNAME", "DBID", "DBNAME", "SPID", "SPUSTENO", "Reinstalace_DB", "procento"},
                                 {DbRow{"UCTARNA-PC" + padding, "7", "zIvuz_Alfa", std::to_string(holder),
                                        "2026-12-07 08:05:09.123", "zIvuz_Alfa" + padding, "26.0000"}});
    }
    // The drop succeeds for any session. Checking ownership first is the engine's task, and a test
    // notices a wrong drop by exists turning false.
    if (s.sql == " DROP TABLE TEMPDB..##ZUNAREINSTALACE  ") {
        exists = false;
        holder = 0;
        return FakeAnswer::ok();
    }
    return std::nullopt;
}

// Sets up what connecting needs; no connection is opened until a test or a derived fixture asks
// for one.
RunTest::RunTest()
{
    serveFixture();
    SetupState &state = ctx.state;
    state.FServer = "srv";
    state.FJmeno = "sa";
    // The apostrophe and the accented letter make the password a test of quoting in connection
    // strings and of its removal from logs.
    state.FPassword = "tajné'heslo";
    state.FTemp2 = (t.dir.path() / "KORVEN" / "TEMP").string();
    // Installs the ctx.pozice callback that the tests and runWholeSequence call.
    usePozice(ctx);
}

void RunTest::connectMaster()
{
    DbConnection *master = connectionOf(ctx, ConnectionRole::Master);
    master->setConnectionString(Sestavuj(ctx, "master"));
    // A failed ASSERT leaves this helper only; the test itself continues, with masterConnection
    // not updated.
    ASSERT_TRUE(connectWithHooks(ctx, *master, ConnectionRole::Master).has_value());
    // The count right after connecting is the new connection's number, so no other connection may
    // be created in between.
    masterConnection = server.connectionsCreated();
}

void RunTest::connectInstall()
{
    ctx.state.FNAZEVINSTAL = "ZIVUZ_INSTALC";
    DbConnection *install = connectionOf(ctx, ConnectionRole::Install);
    install->setConnectionString(Sestavuj(ctx, "ZIVUZ_INSTALC"));
    ASSERT_TRUE(connectWithHooks(ctx, *install, ConnectionRole::Install).has_value());
    installConnection = server.connectionsCreated();
    // Set by hand because tests using this helper call VlastniInstalace directly, without
    // ObnovaDat before it.
    ctx.state.FObnovainstal = true;
}

void RunTest::listProductDatabases()
{
    for (const auto &database : fixture.databases) {
        // A database counts as a product when it has the table C0000; others get no record.
        if (!database.table("C0000"))
            continue;
        DBZuna record;
        record.Nazev = database.name;
        record.NazevSluzby = "ZUNASluzba_" + database.name;
        // Records are appended, so a second call would list the databases twice.
        ctx.state.FSeznamDBZuna.push_back(record);
    }
}

// The lambdas hold this, so the returned run must not outlive the fixture. Every replaced step
// succeeds until a test overrides it.
ReinstallRun RunTest::recordingRun()
{
    ReinstallRun run;
    run.hooks.labelVerze = "ZUNA - Instalace a reinstalace databáze 2026.10.1";
    run.hooks.BackupDatabaze = [this](Context &c) {
        // Records FRei_databaze, while tests set FNazevDatabaze; the entry thus shows that the
        // engine had already taken the name over.
        calls.push_back("BackupDatabaze " + c.state.FRei_databaze);
        return true;
    };
    run.hooks.InstalujSluzbu = [this](Context &c) {
        calls.push_back("InstalujSluzbu " + c.state.FRei_databaze);
        return true;
    };
    // The two reads succeed with nothing in them and are not recorded, so they do not appear in
    // the expected lists.
    run.steps.readInstallScripts = [](Context &) { return std::optional<InstallScripts>(InstallScripts{}); };
    run.steps.readColumnDescription = [](Context &, SchemaEngine &) { return true; };
    run.steps.TvorbaVsechObjektu = [this](Context &) {
        calls.push_back("TvorbaVsechObjektu");
        return true;
    };
    run.steps.VypniConstraints = [this](Context &, SchemaEngine &) { calls.push_back("VypniConstraints"); };
    run.steps.kontrolaTab = [this](Context &, SchemaEngine &) { calls.push_back("kontrolaTab"); };
    run.steps.VzoroveTabulky = [this](Context &, bool BezPoScript) {
        calls.push_back(BezPoScript ? "VzoroveTabulky true" : "VzoroveTabulky false");
        return true;
    };
    run.steps.Nasazenivseho = [this](Context &, InstallScripts) {
        calls.push_back("Nasazenivseho");
        return true;
    };
    return run;
}

void RunTest::prepareWholeRun(
    std::function<std::optional<FakeAnswer>(const zuna::test::FakeSqlServer::Statement &)> before)
{
    // A fixed time keeps everything taken from the clock the same in each run.
    t.clock.wall = std::chrono::sys_days{std::chrono::year{2026} / 12 / 17} + std::chrono::hours{12};
    connectMaster();
    listProductDatabases();
    ctx.state.FAutoStart = true;
    ctx.state.FHlasitChyby = true;
    ctx.state.TichyRezim = true;
    ctx.state.FBackupINI = true;
    // Procedures on worker connections would interleave their statements with the
    // progress updates in no fixed order; the runner's threads have tests of their own.
    ctx.state.FBezVlakna = true;
    t.setIni("[SQL]\nDATABAZEINSTAL=ZIVUZ_INSTAL.DAT\n");
    ctx.state.runRecord.begin(t.clock.wallNow()); // as the launch begins its report

    // Only hooks are replaced here; the steps stay as wholeRun holds them, unlike in recordingRun.
    wholeRun.hooks.labelVerze = "ZUNA - Instalace a reinstalace databáze 2026.10.1";
    wholeRun.hooks.BackupDatabaze = [](Context &c) {
        _log(c, "(záloha databáze " + c.state.FRei_databaze + ")", "0");
        return true;
    };
    wholeRun.hooks.send = [](Context &c, const std::string &host, const std::string &) {
        _log(c, "(zpráva pro " + host + ")", "0");
    };

    // The install scripts come through the deployment's own query, with the row's id.
    auto served = std::make_shared<zuna::test::ServerFixture>(fixture);
    // Served is a copy, so changes to the fixture must come before this call; the lock is shared,
    // and tests can watch it afterwards. The order is the test's fault, the lock, the script
    // query, then the fixture.
    server.setResponder([served, model = lock, before](const zuna::test::FakeSqlServer::Statement &s)
                            -> std::optional<FakeAnswer> {
        if (before) {
            if (auto answer = before(s))
                return answer;
        }
        if (auto answer = model->answer(s))
            return answer;
        if (s.sql != installScriptQuery())
            return served->apply(s);
        const zuna::test::FixtureTable &scripts = *served->database("ZIVUZ_INSTALC")->table("REI_INSTALSCRIPT");
        // The fixture table has no id column, so one is put in front of the columns and a 1 in
        // front of the row to keep both the same length. Only the first script row is served.
        std::vector<DbColumn> columns{DbColumn{"REI_INSTALSCRIPT_ID", DbColumnType::Integer}};
        columns.insert(columns.end(), scripts.columns.begin(), scripts.columns.end());
        DbRow row{"1"};
        row.insert(row.end(), scripts.rows[0].begin(), scripts.rows[0].end());
        return FakeAnswer::table(columns, {row});
    });
    // Forgets what connecting sent, so later checks see the run's own statements.
    server.clearStatements();
}

bool RunTest::runWholeSequence()
{
    // The lambda gives every early return one way out, so the lock is released after a refusal
    // too. The two checks have opposite senses: true from KontrolaInstalace refuses, false from
    // KontrolaVerzeServeru does.
    const bool result = [this] {
        if (KontrolaInstalace(ctx) || !KontrolaVerzeServeru(ctx, wholeRun.hooks))
            return false;
        ctx.pozice(ctx, 3);
        if (!ObnovaDat(ctx, wholeRun.hooks))
            return false;
        ctx.pozice(ctx, 0);
        // Named after the two progress calls, since pozice with an empty name moves the bar
        // without an UPDATE.
        ctx.state.FNazevDatabaze = "zIvuz_Alfa";
        return VlastniInstalace(ctx, wholeRun);
    }();
    ZruseniMrize(ctx); // the shell releases the lock whenever its start page is shown
    return result;
}

// Looks at all connections, unlike masterSql, and needs the whole statement to match.
bool RunTest::sent(const std::string &sql) const
{
    const std::vector<std::string> all = server.sqlTexts();
    return std::find(all.begin(), all.end(), sql) != all.end();
}

// Matches a complete log line; a fragment of one is not found.
bool RunTest::logged(const std::string &line) const
{
    const std::vector<std::string> lines = logLines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

} // namespace zuna::engine::test
