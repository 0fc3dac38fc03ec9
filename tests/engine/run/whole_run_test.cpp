// One product database reinstalled from the lock to its release, in the shell's order,
// against the fixtures; the transcript is compared with the reviewed golden file.
#include "engine/objects/deployment.h"
#include "engine/run/database_settings.h"
#include "engine/run/install_restore.h"
#include "engine/run/reinstall_lock.h"
#include "engine/run/reinstall_run.h"
#include "tests/engine/run/run_fixture.h"
#include "tests/engine/transcript.h"
#include "foundation/trace_log.h"

#include <chrono>
#include <memory>

namespace zuna::engine::test {

namespace {

class WholeRunTest : public RunTest {};

TEST_F(WholeRunTest, OneDatabaseFromLockToRelease)
{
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

    ReinstallRun run;
    run.hooks.labelVerze = "ZUNA - Instalace a reinstalace databáze 2026.10.1";
    run.hooks.BackupDatabaze = [](Context &c) {
        _log(c, "(záloha databáze " + c.state.FRei_databaze + ")", "0");
        return true;
    };
    run.hooks.send = [](Context &c, const std::string &host, const std::string &) {
        _log(c, "(zpráva pro " + host + ")", "0");
    };

    // The install scripts come through the deployment's own query, with the row's id.
    auto served = std::make_shared<zuna::test::ServerFixture>(fixture);
    auto lock = std::make_shared<LockModel>();
    server.setResponder([served, lock](const zuna::test::FakeSqlServer::Statement &s) -> std::optional<zuna::test::FakeAnswer> {
        if (auto answer = lock->answer(s))
            return answer;
        if (s.sql != installScriptQuery())
            return served->apply(s);
        const zuna::test::FixtureTable &scripts = *served->database("ZIVUZ_INSTALC")->table("REI_INSTALSCRIPT");
        std::vector<DbColumn> columns{DbColumn{"REI_INSTALSCRIPT_ID", DbColumnType::Integer}};
        columns.insert(columns.end(), scripts.columns.begin(), scripts.columns.end());
        DbRow row{"1"};
        row.insert(row.end(), scripts.rows[0].begin(), scripts.rows[0].end());
        return zuna::test::FakeAnswer::table(columns, {row});
    });

    server.clearStatements();
    Transcript transcript(server, t);
    transcript.abbreviate(std::string(staleLockRule()), "stale lock rule");
    transcript.abbreviate(std::string(lockCreateStatement()), "lock create");

    ASSERT_FALSE(KontrolaInstalace(ctx));
    ASSERT_TRUE(KontrolaVerzeServeru(ctx, run.hooks));
    ctx.pozice(ctx, 3);
    ASSERT_TRUE(ObnovaDat(ctx, run.hooks));
    ctx.pozice(ctx, 0);
    ctx.state.FNazevDatabaze = "zIvuz_Alfa";
    ASSERT_TRUE(VlastniInstalace(ctx, run));
    ZruseniMrize(ctx);
    EXPECT_FALSE(lock->exists);
    EXPECT_FALSE(ctx.state.FBylaChyba) << ctx.state.FBylaChybaText;

    std::string text = transcript.text();
    const std::string folder = t.dir.path().string();
    for (std::size_t at = text.find(folder); at != std::string::npos; at = text.find(folder, at))
        text.replace(at, folder.size(), "<program folder>");
    expectGolden("whole_run.txt", text);
}

} // namespace

} // namespace zuna::engine::test
