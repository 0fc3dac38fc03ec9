// The reinstall launch in the four run modes, from start to end.
#include "engine/launch/reinstall_launch.h"

#include "engine/launch/database_list.h"
#include "tests/engine/launch/launch_fixture.h"

#include <fstream>

namespace zuna::launch::test {
namespace {

using Events = std::vector<std::string>;

// The tests share one pattern: set the start flags, database rows and sessions, call a launch
// entry point with t.ctx and hooks, then compare the recorded events, the messages and the state
// left in t.ctx.state.
class ReinstallLaunchTest : public LaunchFixture {
  protected:
    // The order matters: selectRows takes zero-based positions in this list, so 0 is zIvuz_A, 1 is
    // zIvuz_Ž and 2 is zIvuz_C. The name with a letter outside ASCII makes the lookup by name
    // prove more than ASCII case folding.
    ReinstallLaunchTest() { databases({{"zIvuz_A"}, {"zIvuz_Ž"}, {"zIvuz_C"}}); }

    // Sets exactly one of the two start flags, so a test exercises one unattended mode at a time.
    // It has to run before Start, which reads the flag and the database name.
    void automatic(const std::string &database, bool sluzba = false)
    {
        (sluzba ? t.ctx.state.FSluzbaStart : t.ctx.state.FAutoStart) = true;
        t.ctx.state.FRei_databaze = database;
    }

    void selectRows(std::vector<int> rows) { t.ctx.state.dxListBoxSelected = std::move(rows); }

    // Keeps the order and any repeats of the statements, so comparing with a single "kill 60" also
    // proves that no session was ended twice. The rfind at position 0 is a prefix test.
    std::vector<std::string> kills() const
    {
        std::vector<std::string> out;
        for (const std::string &sql : server.sqlTexts())
            if (sql.rfind("kill", 0) == 0)
                out.push_back(sql);
        return out;
    }
};

TEST_F(ReinstallLaunchTest, InteractiveRunReinstallsTheSelectedDatabasesInListOrderThenReportsOnce)
{
    // The list step comes first: the later click works on the page and the TichyRezim setting that
    // this step leaves behind.
    ASSERT_TRUE(B_InstalClick(t.ctx, hooks));
    EXPECT_EQ(t.ui.pages.back(), "Tab_Vyber");
    EXPECT_TRUE(t.ctx.state.TichyRezim);
    // Picked as 2 then 0, while zIvuz_A is expected before zIvuz_C below. The order of the run
    // therefore comes from the list and not from the order of selection.
    selectRows({2, 0});
    t.ui.answerNext(mrYes); // "Opravdu spustit reinstalaci ..."
    t.ui.answerNext(mrYes); // the service question
    // Drops what the list step recorded, so the comparison below covers B_UpravaClick alone.
    events.clear();
    ASSERT_TRUE(B_UpravaClick(t.ctx, hooks));
    EXPECT_EQ(runEvents(), (Events{"KontrolaVerzeServeru", "ObnovaDat", "VlastniInstalace zIvuz_A",
                                   "VlastniInstalace zIvuz_C", "OdesliMail"}));
    EXPECT_EQ(t.ctx.state.dx_seznam, (Events{"zIvuz_A", "zIvuz_C"}));
    // Two questions and one final report. The exact count would catch a report shown once per
    // database, as two databases are reinstalled here.
    ASSERT_EQ(t.ui.messages.size(), 3u);
    EXPECT_EQ(t.ui.messages[0].caption, "Upozornění");
    // Only the beginning is compared, because the text goes on with a version.
    EXPECT_EQ(t.ui.messages[0].text.rfind("Opravdu spustit reinstalaci na verzi ", 0), 0u);
    EXPECT_EQ(t.ui.messages[1].text.rfind("Bude se instalovat služba pro ZUNA", 0), 0u);
    EXPECT_EQ(t.ui.messages[2].text, "Konec reinstalace");
    EXPECT_TRUE(eventSeen("show LL_Log"));
    EXPECT_FALSE(eventSeen("closeMainWindow"));
    const auto log = t.runLogTexts();
    EXPECT_NE(std::find(log.begin(), log.end(), "Konec instalace"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "K TFrm_srvMain.B_reinstalaceClick"), log.end());
}

TEST_F(ReinstallLaunchTest, AutoRunFindsItsDatabaseWithoutRegardToCaseAndClosesTheWindow)
{
    // Differs from the listed name in case, including the last letter outside ASCII. The event
    // below carries zIvuz_Ž, so the run goes on with the server's spelling and not with the
    // requested one.
    automatic("ZIVUZ_ž");
    Start(t.ctx, hooks);
    // KontrolaVerzeServeru is expected twice in a run through Start, whereas B_UpravaClick alone
    // records it once in the interactive test.
    EXPECT_EQ(runEvents(),
              (Events{"prihlaseni", "KontrolaInstalace", "KontrolaVerzeServeru", "KontrolaVerzeServeru", "ObnovaDat",
                      "VlastniInstalace zIvuz_Ž", "OdesliMail", "closeMainWindow"}));
    // Nobody is there to answer, so an unattended run must not put up a message.
    EXPECT_TRUE(t.ui.messages.empty());
    EXPECT_FALSE(t.ctx.state.FBylaChyba);
    expectEndsByItself();
}

TEST_F(ReinstallLaunchTest, AutoRunNamingAMissingDatabaseReinstallsNothingReportsTheErrorAndEnds)
{
    automatic("zIvuz_Nic");
    Start(t.ctx, hooks);
    // A name that is not in the list still goes through ObnovaDat and reaches OdesliMail; only the
    // VlastniInstalace step is absent. A reinstall that starts and fails behaves differently, see
    // FailedReinstallStopsTheBatchWithoutReport.
    EXPECT_EQ(runEvents(), (Events{"prihlaseni", "KontrolaInstalace", "KontrolaVerzeServeru", "KontrolaVerzeServeru",
                                   "ObnovaDat", "OdesliMail", "closeMainWindow"}));
    EXPECT_TRUE(t.ctx.state.FBylaChyba);
    EXPECT_NE(t.ctx.state.FBylaChybaText.find("zIvuz_Nic"), std::string::npos);
    expectEndsByItself();
}

TEST_F(ReinstallLaunchTest, ReinstAutoOpensTheProductAtTheEnd)
{
    automatic("zIvuz_A");
    t.ctx.state.commandLine = {"/reinstauto"};
    t.setIni("[AUTOSTART]\nzuna_path=C:\\ZUNA\\zuna.exe\n");
    Start(t.ctx, hooks);
    const Events ran = runEvents();
    // Only the tail matters here: the report goes out first, then the product opens, and the
    // window closes last. Stepping back three from the end requires at least three recorded
    // events.
    EXPECT_EQ(Events(ran.end() - 3, ran.end()), (Events{"OdesliMail", "open C:\\ZUNA\\zuna.exe", "closeMainWindow"}));
}

TEST_F(ReinstallLaunchTest, ServiceStartedRunDisconnectsTheSessionsAndUsesTheInstallDatabaseAsItIs)
{
    automatic("zIvuz_A", true);
    // Each row is session id, host and database. Sessions 12 and 55 are in the database of the run
    // and must still survive, 60 is listed twice but may be ended only once, and 61 is in a
    // database that this run does not touch.
    sessions({{"12", "SRV", "zIvuz_A"},
              {"55", "ME", "zIvuz_A"},
              {"60", "PC1", "zIvuz_A"},
              {"60", "PC1", "zIvuz_A"},
              {"61", "PC2", "zIvuz_C"}});
    Start(t.ctx, hooks);
    EXPECT_EQ(kills(), (Events{"kill 60"}));
    // Unlike the automatic run above, the service mode skips ObnovaDat. It also ends the foreign
    // session itself instead of opening the users page.
    EXPECT_FALSE(eventSeen("ObnovaDat"));
    EXPECT_FALSE(eventSeen("Tab_UzivateleEnter"));
    EXPECT_TRUE(eventSeen("VlastniInstalace zIvuz_A"));
    EXPECT_TRUE(eventSeen("closeMainWindow"));
    // The lock is asked for again by the product-started modes.
    EXPECT_EQ(std::count(events.begin(), events.end(), "KontrolaInstalace"), 2);
    expectEndsByItself();
}

// A data connection an earlier run left in a database of this run is closed before the
// sessions are looked at: it is never counted, listed or ended as a user's.
TEST_F(ReinstallLaunchTest, DataConnectionIsClosedBeforeTheSessionsAreListed)
{
    automatic("zIvuz_A");
    t.ctx.state.ADC_data = server.factory().create();
    t.ctx.state.ADC_data->setConnectionString("Driver={FreeTDS};Server={s};Database={zIvuz_A};UID={sa};PWD={x}");
    // The connection has to be really open before Start, otherwise the check at the end would
    // prove nothing.
    ASSERT_TRUE(t.ctx.state.ADC_data->open().has_value());
    std::vector<bool> dataOpenAtSessionList;
    // The hook samples the connection at the moment the session list is requested. Looking at it
    // after Start could not tell whether it was closed before or after the listing.
    server.setStatementHook([this, &dataOpenAtSessionList](const zuna::test::FakeSqlServer::Statement &s) {
        if (s.sql == "exec sp_who2")
            dataOpenAtSessionList.push_back(t.ctx.state.ADC_data->connected());
    });
    Start(t.ctx, hooks);
    // Without this guard an empty vector would also give a count of zero, and the test would pass
    // although no session list was requested.
    ASSERT_FALSE(dataOpenAtSessionList.empty());
    EXPECT_EQ(std::count(dataOpenAtSessionList.begin(), dataOpenAtSessionList.end(), true), 0);
}

TEST_F(ReinstallLaunchTest, InteractiveRunWithSessionsOpensTheUsersPageAndGoesOnWithPokracovat)
{
    // The database name is in another case than the listed zIvuz_A, so the session is found only
    // if the names are compared without regard to case.
    sessions({{"60", "PC1", "ZIVUZ_A"}});
    B_InstalClick(t.ctx, hooks);
    selectRows({0});
    // One answer is enough for the first click: the run stops at the users page before it reaches
    // the service question.
    t.ui.answerNext(mrYes);
    events.clear();
    // Stopping at the users page counts as success. The click returns true although nothing has
    // been reinstalled yet.
    EXPECT_TRUE(B_UpravaClick(t.ctx, hooks));
    EXPECT_EQ(runEvents(), (Events{"KontrolaVerzeServeru", "ObnovaDat", "Tab_UzivateleEnter"}));
    EXPECT_EQ(t.ui.pages.back(), "Tab_Uzivatele");
    EXPECT_TRUE(kills().empty());

    t.ui.answerNext(mrYes); // the service question
    // Goes on from the state the first click left in t.ctx; the databases are not selected again.
    Act_PokracovatExecute(t.ctx, hooks);
    EXPECT_TRUE(eventSeen("VlastniInstalace zIvuz_A"));
    EXPECT_TRUE(eventSeen("OdesliMail"));
}

TEST_F(ReinstallLaunchTest, FailedReinstallStopsTheBatchWithoutReport)
{
    B_InstalClick(t.ctx, hooks);
    selectRows({0, 1, 2});
    // The middle one of three fails, so the test can tell a batch that stops from one that goes on
    // to zIvuz_C.
    failingDatabase = "zIvuz_Ž";
    events.clear();
    EXPECT_FALSE(B_UpravaClick(t.ctx, hooks));
    EXPECT_TRUE(eventSeen("VlastniInstalace zIvuz_Ž"));
    EXPECT_FALSE(eventSeen("VlastniInstalace zIvuz_C"));
    EXPECT_FALSE(eventSeen("OdesliMail"));
    EXPECT_TRUE(eventSeen("showLog"));
    EXPECT_EQ(t.ui.pages.back(), "Tab_Vyber");
    EXPECT_EQ(t.ui.messages.back().text, "Instalace přerušena");
    EXPECT_TRUE(t.ctx.state.FBylaChyba);
}

TEST_F(ReinstallLaunchTest, FailedAutoRunEndsByItself)
{
    automatic("zIvuz_A");
    failingDatabase = "zIvuz_A";
    // The temporary stream is destroyed at the end of this statement, which writes and closes the
    // file before Start reads it.
    std::ofstream(t.ctx.state.localSettingsPath) << "[AUTOSTART]\nMessageTimeout=7\n";
    Start(t.ctx, hooks);
    // After a failure the window closes with a delay taken from MessageTimeout, here 7 seconds,
    // and not at once as after a good run.
    EXPECT_TRUE(eventSeen("closeMainWindowAfter 7"));
    expectEndsByItself();
}

TEST_F(ReinstallLaunchTest, ServiceQuestionAnsweredNoRunsNothing)
{
    B_InstalClick(t.ctx, hooks);
    selectRows({0});
    t.ui.answerNext(mrYes);
    // The second answer meets the service question. Refusing it stops the run as a failure, with
    // the same closing text as a failed reinstall.
    t.ui.answerNext(mrNo);
    events.clear();
    EXPECT_FALSE(B_UpravaClick(t.ctx, hooks));
    EXPECT_FALSE(eventSeen("VlastniInstalace zIvuz_A"));
    EXPECT_EQ(t.ui.messages.back().text, "Instalace přerušena");
}

TEST_F(ReinstallLaunchTest, NoDatabaseSelectedIsAnError)
{
    B_InstalClick(t.ctx, hooks);
    t.ctx.state.TichyRezim = false;
    t.ui.answerNext(mrYes);
    EXPECT_FALSE(B_UpravaClick(t.ctx, hooks));
    EXPECT_EQ(t.ui.messages.back().text, "Není vybraná žádná databáze ");
    EXPECT_EQ(t.ui.pages.back(), "Tab_Krok1");
    // The events are not cleared in this test, so this covers the list step as well as the click.
    EXPECT_FALSE(eventSeen("ObnovaDat"));
}

TEST_F(ReinstallLaunchTest, ConfirmationAnsweredNoStopsBeforeAnything)
{
    B_InstalClick(t.ctx, hooks);
    selectRows({0});
    t.ui.answerNext(mrNo);
    events.clear();
    EXPECT_FALSE(B_UpravaClick(t.ctx, hooks));
    // The version check comes before the question, so it is the one event a refused confirmation
    // may leave.
    EXPECT_EQ(runEvents(), (Events{"KontrolaVerzeServeru"}));
}

// One way for the list step to fail. The name becomes part of the test's name, which googletest
// limits to letters, digits and underscores.
struct ListStepFailure {
    const char *name;
    bool loginOk;
    bool masterClosed;
    bool lockTaken;
};

class StartStopsTest : public ReinstallLaunchTest, public ::testing::WithParamInterface<ListStepFailure> {};

TEST_P(StartStopsTest, StartRunsNoReinstallStepAfterAFailedListStep)
{
    const ListStepFailure c = GetParam();
    automatic("zIvuz_A");
    loginOk = c.loginOk;
    lockTaken = c.lockTaken;
    if (c.masterClosed)
        t.ctx.state.ADC_master->close();
    std::ofstream(t.ctx.state.localSettingsPath) << "[AUTOSTART]\nMessageTimeout=5\n";
    Start(t.ctx, hooks);
    EXPECT_FALSE(eventSeen("KontrolaVerzeServeru"));
    EXPECT_FALSE(eventSeen("ObnovaDat"));
    EXPECT_FALSE(eventSeen("VlastniInstalace zIvuz_A"));
    EXPECT_TRUE(eventSeen("show B_Instal"));
    EXPECT_TRUE(eventSeen("closeMainWindowAfter 5"));
    // In the AnotherReinstallRuns case the test leaves the master connection open, so there it is
    // the launch itself that has to close it.
    EXPECT_FALSE(t.ctx.state.ADC_master->connected());
    expectEndsByItself();
}

// SilentLoginFailed reports a good login while the master connection is closed, so the login
// result alone must not let the run go on. AnotherReinstallRuns changes nothing but the lock.
INSTANTIATE_TEST_SUITE_P(Cases, StartStopsTest,
                         ::testing::Values(ListStepFailure{"LoginRefused", false, true, false},
                                           ListStepFailure{"SilentLoginFailed", true, true, false},
                                           ListStepFailure{"AnotherReinstallRuns", true, false, true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ReinstallLaunchTest, ZunaStartIsAPersonsRun)
{
    t.ctx.state.FZunaStart = true;
    t.ctx.state.FAutoStart = true; // set by its sign-in
    t.ctx.state.FRei_databaze = "zIvuz_A";
    // The list is set directly, because this test calls B_UpravaClick without going through the
    // list step.
    t.ctx.state.dx_seznam = {"zIvuz_A"};
    sessions({{"60", "PC1", "zIvuz_A"}});
    t.ui.answerNext(mrYes);
    EXPECT_TRUE(B_UpravaClick(t.ctx, hooks));
    // FAutoStart is on as well, yet the run asks for confirmation and opens the users page like an
    // interactive one. The lock is requested here and ObnovaDat does not run.
    EXPECT_EQ(runEvents(), (Events{"KontrolaInstalace", "KontrolaVerzeServeru", "Tab_UzivateleEnter"}));
    EXPECT_EQ(t.ui.messages.at(0).text.rfind("Opravdu spustit reinstalaci", 0), 0u);
    EXPECT_TRUE(kills().empty());
    Act_PokracovatExecute(t.ctx, hooks);
    EXPECT_EQ(t.ui.messages.back().text, "Konec reinstalace");
    EXPECT_FALSE(eventSeen("closeMainWindow"));
}

TEST(MessageTimeoutTest, SettingOrDefault)
{
    zuna::test::TestContext t;
    // Surrounding blanks are ignored and only a whole number above zero counts. Empty, zero,
    // negative and partly numeric values such as "10s" fall back to 600.
    const std::pair<const char *, int> cases[] = {{"", 600},   {"30", 30},   {" 45 ", 45}, {"0", 600},
                                                  {"-5", 600}, {"abc", 600}, {"10s", 600}};
    for (const auto &[value, expected] : cases) {
        // Opening the stream truncates the file, so each pass sees only its own setting.
        std::ofstream(t.ctx.state.localSettingsPath) << "[AUTOSTART]\nMessageTimeout=" << value << "\n";
        EXPECT_EQ(messageTimeoutSeconds(t.ctx), expected) << value;
    }
}

TEST(UnattendedTest, ZunaStartIsNeverUnattended)
{
    // The flags add up on one state: FAutoStart alone gives true, adding FZunaStart turns it to
    // false, and adding FSluzbaStart turns it back to true. The service flag thus outweighs the
    // other two.
    SetupState st;
    st.FAutoStart = true;
    EXPECT_TRUE(unattended(st));
    st.FZunaStart = true;
    EXPECT_FALSE(unattended(st));
    st.FSluzbaStart = true;
    EXPECT_TRUE(unattended(st));
}

} // namespace
} // namespace zuna::launch::test
