// The reinstall run of one fixture database through the real ODBC driver to the stand-in,
// answering from the same fixtures as the in-process fake: the statements that reach the
// server must be those of the reviewed golden transcript of the run.
#include "database/connection_routines.h"
#include "database/odbc/odbc_connection.h"
#include "engine/run/database_settings.h"
#include "engine/run/install_restore.h"
#include "engine/run/reinstall_lock.h"
#include "engine/run/reinstall_run.h"
#include "foundation/trace_log.h"
#include "tests/e2e/standin_transcript.h"
#include "tests/support/test_context.h"
#include "tools/tds-standin/fixture_bridge.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace zuna::test {

namespace {

// Drives a complete reinstall of one database through ODBC and compares the statements the server
// recorded with a golden file. The first half fixes the clock and the settings, signs in on the
// master connection and fills the list of databases. The transcript is then cleared and the steps
// run in their required order: lock, server version, restore, installation and clean-up. Each step
// is asserted, so a failing one ends the test before the transcripts are compared.
TEST(ReinstallThroughTheWire, OneDatabaseSendsTheGoldenStatements)
{
    standin::TdsStandin server;
    const ServerFixture fixture = loadServerFixture();
    const standin::ServedFixture served = standin::serveFixture(server, fixture);
    const auto port = server.start();
    ASSERT_TRUE(port) << port.error();

    OdbcConnectionFactory factory{5};
    TestContext t{&factory};
    Context &ctx = t.ctx;
    // A fixed time, noon on 17 December 2026, so that nothing taken from the clock can differ from
    // the golden file between runs.
    t.clock.wall = std::chrono::sys_days{std::chrono::year{2026} / 12 / 17} + std::chrono::hours{12};
    SetupState &state = ctx.state;
    state.FServer = "127.0.0.1," + std::to_string(*port);
    state.FJmeno = "sa";
    state.FPassword = "tajné'heslo";
    state.FTemp2 = (t.dir.path() / "KORVEN" / "TEMP").string();
    state.FAutoStart = true;
    state.FHlasitChyby = true;
    state.TichyRezim = true;
    state.FBackupINI = true;
    state.FBezVlakna = true; // the golden's order; the runner's threads have wire tests of their own
    engine::usePozice(ctx);
    t.setIni("[SQL]\nDATABAZEINSTAL=ZIVUZ_INSTAL.DAT\n");

    DbConnection *master = connectionOf(ctx, ConnectionRole::Master);
    master->setConnectionString(Sestavuj(ctx, "master"));
    ASSERT_TRUE(connectWithHooks(ctx, *master, ConnectionRole::Master).has_value());
    // Only databases with a C0000 table enter the list. The service name is built from the
    // database name, so zIvuz_Alfa would get ZUNASluzba_zIvuz_Alfa.
    for (const DatabaseFixture &database : fixture.databases) {
        if (!database.table("C0000"))
            continue;
        DBZuna record;
        record.Nazev = database.name;
        record.NazevSluzby = "ZUNASluzba_" + database.name;
        state.FSeznamDBZuna.push_back(record);
    }

    engine::ReinstallRun run;
    run.hooks.labelVerze = "ZUNA - Instalace a reinstalace databáze 2026.10.1";
    // Logs a line and reports success in place of a backup, so the hook itself adds no statement
    // to the transcript. The send hook below does the same for messages.
    run.hooks.BackupDatabaze = [](Context &c) {
        _log(c, "(záloha databáze " + c.state.FRei_databaze + ")", "0");
        return true;
    };
    run.hooks.send = [](Context &c, const std::string &host, const std::string &) {
        _log(c, "(zpráva pro " + host + ")", "0");
    };

    // Drops what signing in left behind, so the comparison starts with the first statement of the
    // run.
    server.clearTranscript();
    // False is the result that lets the run go on, unlike the steps below, where true means
    // success.
    ASSERT_FALSE(engine::KontrolaInstalace(ctx));
    ASSERT_TRUE(engine::KontrolaVerzeServeru(ctx, run.hooks));
    ctx.pozice(ctx, 3);
    ASSERT_TRUE(engine::ObnovaDat(ctx, run.hooks));
    ctx.pozice(ctx, 0);
    // Must be set before VlastniInstalace, which works on the database named here.
    state.FNazevDatabaze = "zIvuz_Alfa";
    ASSERT_TRUE(engine::VlastniInstalace(ctx, run));
    engine::ZruseniMrize(ctx);
    EXPECT_FALSE(served.lock->held());
    EXPECT_FALSE(state.FBylaChyba) << state.FBylaChybaText;

    // Maps the full text of two statements to the short labels that stand for them in the compared
    // lines.
    const std::map<std::string, std::string> abbreviations{
        {std::string(engine::staleLockRule()), "stale lock rule"},
        {std::string(engine::lockCreateStatement()), "lock create"}};
    const auto sent = statementLines(server.transcript(), abbreviations, t.dir.path().string());
    const auto golden = goldenStatementLines(ZUNA_RUN_GOLDEN);
    ASSERT_GT(golden.size(), 100u); // the whole run, not a stub
    // Compares whole lists, so a missing, extra or reordered statement fails as well as a changed
    // one.
    EXPECT_EQ(sent, golden);
}

} // namespace

} // namespace zuna::test
