// The launch with the program's own run parts, over the real driver to the stand-in:
// "/ZUNASTART heslo <db>" (the new-version page, "Spustit reinstalaci", the users page and
// "Pokračovat") to "Konec reinstalace" with the database reinstalled, and an unattended run
// after an earlier one left our connections in the databases; no session of ours is in a
// database while a statement that needs it alone runs.
#include "database/connection_routines.h"
#include "database/odbc/odbc_connection.h"
#include "engine/launch/new_version_page.h"
#include "engine/launch/reinstall_launch.h"
#include "foundation/context.h"
#include "shell/launch_run_parts.h"
#include "tests/support/database_fixtures.h"
#include "tests/support/test_context.h"
#include "tools/tds-standin/fixture_bridge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

namespace zuna::test {

namespace {

using standin::TranscriptEntry;
using test::FakeAnswer;

constexpr const char *kDatabase = "zIvuz_Alfa";
const std::string kPassword = "tajné'heslo} x";

// The launch's hooks as the window fills them from the run parts; the window's own
// controls are left out.
launch::LaunchHooks runPartsHooks(Context &ctx, const LaunchRunParts &parts)
{
    const auto bound = [&ctx](const std::function<bool(Context &)> &routine) {
        return std::function<bool()>([&ctx, routine] { return routine(ctx); });
    };
    launch::LaunchHooks hooks;
    hooks.KontrolaInstalace = bound(parts.KontrolaInstalace);
    hooks.KontrolaVerzeServeru = bound(parts.KontrolaVerzeServeru);
    hooks.ObnovaDat = bound(parts.ObnovaDat);
    hooks.VlastniInstalace = bound(parts.VlastniInstalace);
    hooks.VratLevel = [&ctx, parts](const std::string &name) { return parts.VratLevel(ctx, name); };
    hooks.OdesliMail = [&ctx, parts] { parts.OdesliMail(ctx); };
    return hooks;
}

// The database a statement needs to itself: the target of ALTER DATABASE … SINGLE_USER or
// READ_COMMITTED_SNAPSHOT, RESTORE DATABASE and DROP DATABASE; empty for other statements.
std::string databaseNeededAlone(const std::string &sql)
{
    static const std::regex alone(R"(^\s*(?:ALTER DATABASE \[([^\]]+)\] SET (?:SINGLE_USER|READ_COMMITTED_SNAPSHOT)|RESTORE DATABASE \[([^\]]+)\]|DROP DATABASE \[([^\]]+)\]))",
                                  std::regex::icase);
    std::smatch m;
    if (!std::regex_search(sql, m, alone))
        return {};
    return m[1].matched ? m[1].str() : m[2].matched ? m[2].str() : m[3].str();
}

class LaunchOverTheWire : public testing::Test {
  protected:
    void SetUp() override
    {
        // Asked while the program waits for the answer: which of its connections are open
        // in the database that the statement needs to itself.
        served = standin::serveFixture(server, loadServerFixture(), [this](const FakeSqlServer::Statement &s) {
            const std::string target = databaseNeededAlone(s.sql);
            const SetupState &state = t.ctx.state;
            for (const auto *connection : {state.ADC_INSTAL.get(), state.ADC_data.get()})
                if (!target.empty() && connection && connection->connected() && connection->databaseName() == target)
                    crowded.push_back(s.sql);
            return std::optional<FakeAnswer>();
        });
        server.addLogin("sa", kPassword);
        const auto started = server.start();
        ASSERT_TRUE(started) << started.error();

        SetupState &state = t.ctx.state;
        state.FServer = "127.0.0.1," + std::to_string(*started);
        state.FJmeno = "sa";
        state.FPassword = kPassword;
        state.FRei_databaze = kDatabase;
        state.TichyRezim = true;
        state.FHlasitChyby = true;
        state.FBackupINI = true;
        state.FBezVlakna = true;
        state.FTemp = t.dir.path().string();
        state.FTemp2 = (t.dir.path() / "KORVEN" / "TEMP").string();
        hooks = runPartsHooks(t.ctx, parts);
    }

    std::vector<std::string> messages() const
    {
        std::vector<std::string> texts;
        for (const MessageRequest &m : t.ui.messages)
            texts.push_back(m.text);
        return texts;
    }

    bool sent(const std::string &prefix) const
    {
        const auto entries = server.transcript();
        return std::any_of(entries.begin(), entries.end(),
                           [&](const TranscriptEntry &e) { return e.text.starts_with(prefix); });
    }

    standin::TdsStandin server;
    standin::ServedFixture served;
    OdbcConnectionFactory factory{5};
    TestContext t{&factory};
    LaunchRunParts parts = launchRunParts();
    launch::LaunchHooks hooks;
    std::vector<std::string> crowded; // statements sent while a session of ours was in their database
};

TEST_F(LaunchOverTheWire, ZunaStartReinstallsTheNamedDatabaseToTheEnd)
{
    t.ctx.state.FZunaStart = true;
    const launch::NewVersionPage page = launch::CreateTab_UvodzZuna(t.ctx, hooks);
    EXPECT_EQ(page.Lx_NovaVerze, "202610260954");
    t.ui.answerNext(mrYes); // "Opravdu spustit reinstalaci …?"
    // A user's session in the database: the users page opens and the run goes on with
    // "Pokračovat".
    ASSERT_TRUE(launch::B_UpravaClick(t.ctx, hooks));
    launch::Act_PokracovatExecute(t.ctx, hooks);

    const std::vector<std::string> texts = messages();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "Konec reinstalace");
    EXPECT_FALSE(t.ctx.state.FBylaChyba) << t.ctx.state.FBylaChybaText;
    ASSERT_EQ(t.ctx.state.runRecord.databases.size(), 1u);
    EXPECT_EQ(t.ctx.state.runRecord.databases[0].outcome, DatabaseOutcome::Reinstalled);
    // The package's version is the database's now, and the backup asked for by the
    // settings was taken; the install database was used as the server has it.
    const DatabaseFixture *alfa = served.fixture->database(kDatabase);
    EXPECT_TRUE(alfa->readCommittedSnapshot);
    EXPECT_EQ(alfa->compatibilityLevel, 140);
    EXPECT_TRUE(sent("EXEC IP99_BackupR N'zIvuz_Alfa'"));
    EXPECT_FALSE(sent("RESTORE DATABASE"));
    EXPECT_TRUE(crowded.empty()) << testing::PrintToString(crowded);
}

// A database the list does not hold is reinstalled all the same: its record is empty.
TEST_F(LaunchOverTheWire, ZunaStartDatabaseWithoutARecordIsReinstalled)
{
    t.ctx.state.FZunaStart = true;
    launch::CreateTab_UvodzZuna(t.ctx, hooks);
    t.ctx.state.FSeznamDBZuna.clear();
    t.ctx.state.FNazevDatabaze = kDatabase;
    EXPECT_TRUE(parts.VlastniInstalace(t.ctx)) << testing::PrintToString(t.runLogTexts());
    EXPECT_FALSE(t.ctx.state.FBylaChyba) << t.ctx.state.FBylaChybaText;
    ASSERT_EQ(t.ctx.state.runRecord.databases.size(), 1u);
    EXPECT_EQ(t.ctx.state.runRecord.databases[0].outcome, DatabaseOutcome::Reinstalled);
    // The empty record asks for the backup; it names the run's database.
    EXPECT_TRUE(sent("EXEC IP99_BackupR N'zIvuz_Alfa'"));
}

// No lock table is the usual case: the stale-lock batch must not read it where the server
// compiles the read. Our own lock, asked for again (/SLUZBASTART does), is still ours.
TEST_F(LaunchOverTheWire, LockCheckWithoutALockTableReportsNoError)
{
    DbConnection *master = connectionOf(t.ctx, ConnectionRole::Master);
    master->setConnectionString(Sestavuj(t.ctx, "master"));
    ASSERT_TRUE(connectWithHooks(t.ctx, *master, ConnectionRole::Master).has_value());
    EXPECT_FALSE(parts.KontrolaInstalace(t.ctx));
    EXPECT_TRUE(served.lock->held());
    EXPECT_FALSE(parts.KontrolaInstalace(t.ctx));
    EXPECT_TRUE(sent(" if OBJECT_ID('TEMPDB..##ZUNAREINSTALACE')"));
    EXPECT_FALSE(t.ctx.state.FBylaChyba) << t.ctx.state.FBylaChybaText;
    EXPECT_TRUE(t.ui.messages.empty());
}

// An earlier run left the install connection in the install database and the data
// connection in the product database: the restore, the eviction and the switch still run
// with none of our sessions inside, and the run goes on to its end.
TEST_F(LaunchOverTheWire, AutoRunAfterAnEarlierRunLeavesNoSessionOfOursInTheWay)
{
    SetupState &state = t.ctx.state;
    state.FAutoStart = true;
    t.setIni("[SQL]\nDATABAZEINSTAL=ZIVUZ_INSTAL.DAT\n");
    hooks.prihlaseni = [this] {
        DbConnection *master = connectionOf(t.ctx, ConnectionRole::Master);
        master->setConnectionString(Sestavuj(t.ctx, "master"));
        return connectWithHooks(t.ctx, *master, ConnectionRole::Master).has_value();
    };
    for (const auto &[role, database] : {std::pair{ConnectionRole::Install, "ZIVUZ_INSTALC"},
                                         std::pair{ConnectionRole::Data, kDatabase}}) {
        DbConnection *connection = connectionOf(t.ctx, role);
        connection->setConnectionString(Sestavuj(t.ctx, database));
        ASSERT_TRUE(connectWithHooks(t.ctx, *connection, role).has_value()) << database;
    }

    launch::Start(t.ctx, hooks);
    EXPECT_TRUE(sent("ALTER DATABASE [ZIVUZ_INSTALC] SET SINGLE_USER"));
    EXPECT_TRUE(sent("RESTORE DATABASE [ZIVUZ_INSTALC]"));
    EXPECT_TRUE(sent("ALTER DATABASE [zIvuz_Alfa] SET READ_COMMITTED_SNAPSHOT ON"));
    EXPECT_TRUE(crowded.empty()) << testing::PrintToString(crowded);
    EXPECT_FALSE(state.FBylaChyba) << state.FBylaChybaText;
    const std::vector<std::string> log = t.runLogTexts();
    EXPECT_NE(std::find(log.begin(), log.end(), "Konec instalace"), log.end());
    ASSERT_EQ(state.runRecord.databases.size(), 1u);
    EXPECT_EQ(state.runRecord.databases[0].outcome, DatabaseOutcome::Reinstalled);
}

} // namespace

} // namespace zuna::test
