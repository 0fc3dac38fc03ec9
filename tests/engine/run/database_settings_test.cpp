// The server version check, read-committed snapshot, the compatibility level and the
// edition question.
#include "engine/run/database_settings.h"

#include "database/connection_routines.h"
#include "engine/run/reinstall_hooks.h"
#include "tests/engine/run/run_fixture.h"

namespace zuna::engine::test {

namespace {

using zuna::test::FakeAnswer;

// The hooks only record what the code under test asks for: pages to open land in urls, panel
// refreshes are counted. The master connection is already open when a test body starts.
class SettingsTest : public RunTest {
  protected:
    SettingsTest()
    {
        hooks.openUrl = [this](Context &, const std::string &url) { urls.push_back(url); };
        hooks.refreshPanel = [this](Context &) { ++refreshed; };
        connectMaster();
    }
    ReinstallHooks hooks;
    std::vector<std::string> urls;
    int refreshed = 0;
};

struct VersionCase {
    const char *version;
    bool accepted;
    const char *message; // "" when none is shown
};

// Acceptance depends on the build within major version 12: 6024 passes, 5000 gets the service pack
// message. Major 11 gets the unsupported message, and an empty version is refused with a text of
// its own instead of being taken for an old server.
const VersionCase kVersions[] = {
    {"12.0.6024.0", true, ""},
    {"12.0.5000.0", false, "Pro SQL2014 je zapotřebí nainstalovat Service Pack 3."},
    {"11.0.7001.0", false, "Tento typ SQL serveru již není podporován.\r\nMinimální konfigurace je SQL2014 SP3"},
    {"15.0.2000.5", true, ""},
    {"", false, "Verzi SQL serveru nelze zjistit.\r\nMinimální konfigurace je SQL2014 SP3"},
};

class ServerVersionTest : public SettingsTest, public testing::WithParamInterface<VersionCase> {};

TEST_P(ServerVersionTest, AcceptsFrom2014Sp3)
{
    const VersionCase &c = GetParam();
    fixture.productVersion = c.version;
    serveFixture();
    EXPECT_EQ(KontrolaVerzeServeru(ctx, hooks), c.accepted);
    if (std::string(c.message).empty()) {
        EXPECT_TRUE(t.ui.messages.empty());
        return;
    }
    // ASSERT, not EXPECT: the next line indexes messages[0].
    ASSERT_EQ(t.ui.messages.size(), 1u);
    EXPECT_EQ(t.ui.messages[0].text, c.message);
}

INSTANTIATE_TEST_SUITE_P(Versions, ServerVersionTest, testing::ValuesIn(kVersions));

TEST_F(SettingsTest, ServicePackPageOpensFromTheSetting)
{
    fixture.productVersion = "12.0.5000.0";
    serveFixture();
    EXPECT_FALSE(KontrolaVerzeServeru(ctx, hooks));
    ASSERT_EQ(t.ui.messages.size(), 1u);
    EXPECT_TRUE(t.ui.messages[0].ownDialog);
    EXPECT_EQ(t.ui.messages[0].userCaption, " Service pack pro SQL2014");
    EXPECT_EQ(urls, (std::vector<std::string>{"https://www.microsoft.com/en-us/download/details.aspx?id=57474"}));

    // The second call finds the address in the local settings without a new context, so the
    // setting is read at each check and wins over the built-in address.
    zuna::test::writeFile(ctx.state.localSettingsPath, "[DOWNLOAD]\nSql2014Sp3Url=https://mirror.example/sp3\n");
    EXPECT_FALSE(KontrolaVerzeServeru(ctx, hooks));
    EXPECT_EQ(urls.back(), "https://mirror.example/sp3");
}

TEST_F(SettingsTest, SnapshotSwitchedOnlyWhenOff)
{
    enableReadCommittedSnapshot(ctx, "zIvuz_Alfa"); // off: the driver reads the bit as "0"
    enableReadCommittedSnapshot(ctx, "zIvuz_Beta"); // on
    enableReadCommittedSnapshot(ctx, "zIvuz_Neni"); // no such database
    // Beta is already on and the missing database has no state to read; neither may cause an
    // ALTER, since the switch throws out the other sessions.
    const auto alters = zuna::test::startingWith(masterSql(), "ALTER DATABASE");
    EXPECT_EQ(alters, (std::vector<std::string>{
                          "ALTER DATABASE [zIvuz_Alfa] SET READ_COMMITTED_SNAPSHOT ON WITH ROLLBACK IMMEDIATE"}));
}

// ROLLBACK IMMEDIATE ends every other session in the database: the data connection is out
// of it while the switch runs and back after; a data connection elsewhere stays.
TEST_F(SettingsTest, SnapshotSwitchRunsWithTheDataConnectionOutOfTheDatabase)
{
    DbConnection *data = connectionOf(ctx, ConnectionRole::Data);
    // Empty until an ALTER is seen, so a switch that was never sent fails the comparison below
    // instead of passing as a closed connection.
    std::optional<bool> dataOpenAtSwitch;
    server.setStatementHook([&](const zuna::test::FakeSqlServer::Statement &s) {
        if (s.sql.starts_with("ALTER DATABASE"))
            dataOpenAtSwitch = data->connected();
    });
    data->setConnectionString(Sestavuj(ctx, "zIvuz_Beta"));
    ASSERT_TRUE(connectWithHooks(ctx, *data, ConnectionRole::Data).has_value());
    EXPECT_TRUE(enableReadCommittedSnapshot(ctx, "zIvuz_Alfa"));
    EXPECT_EQ(dataOpenAtSwitch, true); // in another database: left as it is

    data->setConnectionString(Sestavuj(ctx, "zIvuz_Alfa"));
    ASSERT_TRUE(connectWithHooks(ctx, *data, ConnectionRole::Data).has_value());
    // The first call left the snapshot on in the fixture; without this reset the next one would
    // find nothing to switch and the data connection would never be closed.
    fixture.database("zIvuz_Alfa")->readCommittedSnapshot = false;
    serveFixture();
    const int opens = server.opensSucceeded();
    EXPECT_TRUE(enableReadCommittedSnapshot(ctx, "zIvuz_Alfa"));
    EXPECT_EQ(dataOpenAtSwitch, false);
    EXPECT_TRUE(data->connected());
    EXPECT_EQ(data->databaseName(), "zIvuz_Alfa");
    // One successful open more: the data connection came back once, and the master connection was
    // not reopened.
    EXPECT_EQ(server.opensSucceeded(), opens + 1);

    // Already on: nothing closes.
    EXPECT_TRUE(enableReadCommittedSnapshot(ctx, "zIvuz_Alfa"));
    EXPECT_EQ(server.opensSucceeded(), opens + 1);
}

TEST_F(SettingsTest, SnapshotSwitchReportsADataConnectionThatCannotComeBack)
{
    DbConnection *data = connectionOf(ctx, ConnectionRole::Data);
    data->setConnectionString(Sestavuj(ctx, "zIvuz_Alfa"));
    ASSERT_TRUE(connectWithHooks(ctx, *data, ConnectionRole::Data).has_value());
    // The count so far is the limit, so the connections already open keep working and the next
    // open, the data connection's return, is refused.
    server.failOpensAfter(server.opensSucceeded(), {DbError{"Login failed", 18456, "28000"}});
    EXPECT_FALSE(enableReadCommittedSnapshot(ctx, "zIvuz_Alfa"));
    EXPECT_FALSE(data->connected());
    EXPECT_TRUE(logged("Databázi zIvuz_Alfa se po zapnutí READ_COMMITTED_SNAPSHOT nepodařilo znovu připojit"));
}

TEST_F(SettingsTest, SnapshotBitAsTextFalseAlsoSwitches)
{
    // A closing bracket needs no escape in the string literal of the query but is doubled inside
    // the brackets of the ALTER: zIvuz_]x becomes [zIvuz_]]x].
    server.onExact("SELECT is_read_committed_snapshot_on FROM sys.databases WHERE name = 'zIvuz_]x'",
                   FakeAnswer::table({"is_read_committed_snapshot_on"}, {DbRow{"False"}}));
    server.setResponder(nullptr);
    enableReadCommittedSnapshot(ctx, "zIvuz_]x");
    EXPECT_TRUE(sent("ALTER DATABASE [zIvuz_]]x] SET READ_COMMITTED_SNAPSHOT ON WITH ROLLBACK IMMEDIATE"));
}

TEST_F(SettingsTest, LevelRaisedFrom130AndLeftAt150)
{
    EXPECT_EQ(VratLevel(ctx, "zIvuz_Alfa"), 130);
    // UpravaLevel takes its database from FNazevDatabaze, whereas VratLevel is given a name, so
    // the state must be set before each call.
    ctx.state.FNazevDatabaze = "zIvuz_Alfa";
    UpravaLevel(ctx);
    ctx.state.FNazevDatabaze = "zIvuz_Beta";
    UpravaLevel(ctx);
    EXPECT_EQ(VratLevel(ctx, "zIvuz_Alfa"), 140);
    EXPECT_EQ(VratLevel(ctx, "zIvuz_Beta"), 150);
    const auto changes = zuna::test::startingWith(masterSql(), "exec sp_dbcmptlevel");
    // One change only: 130 is below 140 and is raised, 150 is above it and is not lowered.
    EXPECT_EQ(changes, (std::vector<std::string>{"exec sp_dbcmptlevel 'zIvuz_Alfa',140"}));
}

TEST_F(SettingsTest, UnreadableLevelIsRaisedToo)
{
    // Fails the level query alone; other statements still get the fixture's answers. A level that
    // cannot be read is handled like one that is too low.
    server.setResponder([this](const zuna::test::FakeSqlServer::Statement &s) -> std::optional<FakeAnswer> {
        if (s.sql.starts_with("select compatibility_level"))
            return FakeAnswer::error(916, "The server principal is not able to access the database.");
        return fixture.answer(s);
    });
    ctx.state.FNazevDatabaze = "zIvuz_Beta";
    UpravaLevel(ctx);
    EXPECT_TRUE(sent("exec sp_dbcmptlevel 'zIvuz_Beta',140"));
}

TEST_F(SettingsTest, LevelButtonRaises100To120)
{
    // The caller supplies the current level as text: the fixture holds 130 for this database, yet
    // 120 is sent because "100" was passed. The snapshot switch goes with it, and the panel is
    // refreshed once.
    ZmenaLevel(ctx, hooks, "zIvuz_Alfa", "100");
    EXPECT_TRUE(sent("ALTER DATABASE [zIvuz_Alfa] SET READ_COMMITTED_SNAPSHOT ON WITH ROLLBACK IMMEDIATE"));
    EXPECT_TRUE(sent("exec sp_dbcmptlevel 'zIvuz_Alfa',120"));
    EXPECT_EQ(refreshed, 1);
}

struct EditionCase {
    const char *product;  // TYPVERZE of T09VERZE; nullptr: NULL
    const char *install;  // of R_T09VERZE
    const char *question; // "" when none is asked
};

// NULL with NULL and K with K match and ask nothing. A mismatch in either direction asks, and the
// wording says which side has the cash-desk edition.
const EditionCase kEditions[] = {
    {"K", nullptr,
     "Reinstalovaná databáze je nastavená jako verze s kasou reinstalace je určena pro plnou verzi.\r\nPřejete si "
     "pokračovat?"},
    {nullptr, "K",
     "Reinstalovaná databáze je nastavená jako plná verze reinstalace je určena pro verzi s kasou.\r\nPřejete si "
     "pokračovat?"},
    {nullptr, nullptr, ""},
    {"K", "K", ""},
};

class EditionTest : public SettingsTest, public testing::WithParamInterface<EditionCase> {};

TEST_P(EditionTest, AsksWhenTheEditionsDiffer)
{
    const EditionCase &c = GetParam();
    connectInstall();
    // Changes the fourth column of the rows whose third is "80"; a null value becomes SQL NULL.
    // Both edits are made before serveFixture is called.
    auto setEdition = [&](const char *database, const char *table, const char *value) {
        for (DbRow &row : fixture.database(database)->tables[table].rows)
            if (row[2] == "80")
                row[3] = value ? DbValue(value) : std::nullopt;
    };
    setEdition("zIvuz_Alfa", "T09VERZE", c.product);
    setEdition("ZIVUZ_INSTALC", "R_T09VERZE", c.install);
    serveFixture();
    DbConnection *data = connectionOf(ctx, ConnectionRole::Data);
    data->setConnectionString(Sestavuj(ctx, "zIvuz_Alfa"));
    ASSERT_TRUE(connectWithHooks(ctx, *data, ConnectionRole::Data).has_value());
    ctx.state.FAutoStart = true; // asked in every mode

    // No is queued for matching editions too: a true result there shows that nothing was asked.
    t.ui.answerNext(mrNo);
    const bool goOn = versionConfirmation(ctx);
    if (std::string(c.question).empty()) {
        EXPECT_TRUE(goOn);
        EXPECT_TRUE(t.ui.messages.empty());
        return;
    }
    EXPECT_FALSE(goOn);
    ASSERT_EQ(t.ui.messages.size(), 1u);
    EXPECT_EQ(t.ui.messages[0].text, c.question);
    EXPECT_EQ(t.ui.messages[0].caption, "Upozornění");

    t.ui.answerNext(mrYes);
    EXPECT_TRUE(versionConfirmation(ctx));
}

INSTANTIATE_TEST_SUITE_P(Editions, EditionTest, testing::ValuesIn(kEditions));

} // namespace

} // namespace zuna::engine::test
