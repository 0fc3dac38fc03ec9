// The launch on the main window: the unattended run from the deferred start to the closed
// window, the list and its panel, and the users page.
#include "shell/launch_window.h"

#include "shell/launch_run_parts.h"

#include "engine/objects/sample_tables.h"
#include "foundation/context.h"
#include "tests/shell/main_window_fixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>

namespace zuna {
namespace {

using test::FakeAnswer;
using test::writeFile;

// Drives the launch on the main window against a fake SQL server. SetUp() replaces the steps of a
// run with stubs that note their name in calls and return a fixed result, so a test can compare
// the order of a whole run. For unattended runs create() takes the command line, and Start() or
// FormActivate() sets the run going until the window closes. The interactive tests open the
// connections by hand, click the buttons and check the messages and the statements the server
// received.
class LaunchWindowTest : public MainWindowFixture {
  protected:
    void SetUp() override
    {
        // The base set-up goes first; the lines below then change its settings, folder, server
        // answers and hooks.
        MainWindowFixture::SetUp();
        recordDeferredStart = false;
        writeFile(folder.file("setupzuna.ini"),
                  "[DEBUG]\r\nPriorita=9\r\n[SQL]\r\nSERVER=srv\r\n[AUTOSTART]\r\nUSER=sa\r\n");
        // master is in the answer to show that the list leaves it out: three names come back and
        // two are listed.
        server.onExact("exec sp_helpdb", FakeAnswer::table({"name"}, {{"master"}, {"zIvuz_A"}, {"zIvuz_Ř"}}));
        // A non-null id means the object exists, here in each database whose name begins with
        // zIvuz_.
        server.onRegex(R"(^SELECT OBJECT_ID\('\[zIvuz_)", FakeAnswer::table({"id"}, {{"7"}}));
        server.onExact("select @@SPID", FakeAnswer::table({"c"}, {{"55"}}));
        LaunchRunParts parts;
        // The false does not end the run: the tests still expect the install step after it.
        parts.KontrolaInstalace = [this](Context &) { return record("KontrolaInstalace", false); };
        parts.KontrolaVerzeServeru = [this](Context &) { return record("KontrolaVerzeServeru", true); };
        parts.ObnovaDat = [this](Context &) { return record("ObnovaDat", true); };
        // The name is read from the state at the moment of the call, so the record shows which
        // database the run was working on.
        parts.VlastniInstalace = [this](Context &ctx) {
            return record("VlastniInstalace " + ctx.state.FNazevDatabaze, true);
        };
        parts.OdesliMail = [this](Context &) { record("OdesliMail", true); };
        addLaunchHooks(hooks, parts);
    }

    // Notes the event and hands the given result back, so that one expression makes a whole stub.
    bool record(const std::string &event, bool result)
    {
        calls.push_back(event);
        return result;
    }

    // Processes events until the window is closed; the guard fails the test instead of
    // waiting for good.
    bool closesWithin(TFrm_srvMain &w, int guardMs)
    {
        QElapsedTimer guard;
        guard.start();
        // One pass handles events for at most 20 ms, so the guard time is checked often even when
        // events keep coming.
        while (w.isVisible() && guard.elapsed() < guardMs)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        // The window's state decides, not the clock: a window that closed just as the time ran out
        // still counts as closed.
        return !w.isVisible();
    }
};

TEST_F(LaunchWindowTest, AutoRunGoesFromTheDeferredStartToTheClosedWindow)
{
    // The name differs from the server's in case, including the non-ASCII ř. It must still match
    // zIvuz_Ř, and the run goes on with the server's spelling.
    TFrm_srvMain &w = create({"/AUTO", "heslo", "ZIVUZ_ř"});
    w.show();
    w.Start();
    EXPECT_EQ(calls, (std::vector<std::string>{"KontrolaInstalace", "KontrolaVerzeServeru", "KontrolaVerzeServeru",
                                               "ObnovaDat", "VlastniInstalace zIvuz_Ř", "OdesliMail"}))
        << runLog();
    EXPECT_EQ(w.dxListBox->count(), 2);
    ASSERT_EQ(w.dx_seznam->count(), 1);
    EXPECT_EQ(w.dx_seznam->item(0)->text().toStdString(), "zIvuz_Ř");
    EXPECT_FALSE(w.isVisible());
    // Nobody is there to answer in an unattended run, so a successful one shows no message.
    EXPECT_TRUE(messages.empty());
}

TEST_F(LaunchWindowTest, ServiceStartedRunFillsTheNewVersionPageAndEndsWithTheClosedWindow)
{
    // The stamp is year, month, day, hour and minute run together. The page's label shows the date
    // part, while FVerzeInstal also holds the time.
    server.onRegex("REI_AKTMODULY", FakeAnswer::table({"d"}, {{"202610260954"}}));
    TFrm_srvMain &w = create({"/SLUZBASTART", "heslo", "zIvuz_A"});
    // The page is already filled by create(), before Start() is called.
    EXPECT_EQ(w.currentPageName().toStdString(), "Tab_UvodzZuna");
    EXPECT_EQ(w.lx_NovaVerzeDatum->text().toStdString(), "26.10.2026");
    EXPECT_EQ(w.state().FVerzeInstal, "26.10.2026 09:54");
    w.show();
    // Drops anything noted while the window was built, so the list below holds just what Start()
    // calls.
    calls.clear();
    w.Start();
    // Both checks run twice as a pair and ObnovaDat is not called, unlike in the /AUTO run above.
    EXPECT_EQ(calls, (std::vector<std::string>{"KontrolaInstalace", "KontrolaVerzeServeru", "KontrolaInstalace",
                                               "KontrolaVerzeServeru", "VlastniInstalace zIvuz_A", "OdesliMail"}))
        << runLog();
    EXPECT_FALSE(w.isVisible());
}

// The real run's routines against the fake server: the install database cannot be prepared
// (no archive), and the unattended run still ends by itself.
TEST_F(LaunchWindowTest, AutoRunWithTheRealRunEndsByItselfWhenTheInstallDatabaseFails)
{
    // Throws away the stubs added by SetUp(); otherwise they would be hooked in beside the real
    // routines.
    hooks = {};
    addLaunchHooks(hooks, launchRunParts());
    // A short message time lets the unattended window go on by itself well within the guard of
    // 20000 ms used below.
    writeFile(folder.file("setupzuna.local.ini"), "[AUTOSTART]\r\nMessageTimeout=1\r\n");
    server.onExact("SELECT VERSION = SERVERPROPERTY ('productversion')",
                   FakeAnswer::table({"VERSION"}, {{"15.0.2000.5"}}));
    TFrm_srvMain &w = create({"/AUTO", "heslo", "zIvuz_A"});
    w.show();
    w.FormActivate(); // the deferred start, once
    EXPECT_TRUE(closesWithin(w, 20000)) << "the unattended window stayed open";
    const std::string log = allLog() + runLog();
    EXPECT_NE(log.find("Z TFrm_srvMain.ObnovaDat"), std::string::npos) << log;
    EXPECT_NE(log.find("Automatická reinstalace skončila předčasně"), std::string::npos) << log;
    // The run breaks off between the two steps: ObnovaDat was entered, the install step was not.
    EXPECT_EQ(log.find("VlastniInstalace"), std::string::npos) << log;
}

TEST_F(LaunchWindowTest, AutoRunWithARefusedLoginClosesItsWindowAfterTheMessageTime)
{
    writeFile(folder.file("setupzuna.local.ini"), "[AUTOSTART]\r\nMessageTimeout=1\r\n");
    // Set before create(), so the refusal is in place for the first login.
    server.refuseLogin({{"Login failed for user 'sa'.", 18456, "28000"}});
    TFrm_srvMain &w = create({"/AUTO", "heslo", "zIvuz_A"});
    w.show();
    w.FormActivate(); // the deferred start, once
    // Still open here, because the message's time has not run out; the closing needs the events
    // processed in closesWithin().
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(closesWithin(w, 20000)) << "the unattended window stayed open";
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "ObnovaDat"), 0);
    // isVisibleTo() tells whether the button would show if its page did, which can be asked even
    // though the window is closed.
    EXPECT_TRUE(w.B_Instal->isVisibleTo(w.Tab_Uvod));
}

TEST_F(LaunchWindowTest, InteractiveListShowsThePanelAndTheUsersPageListsTheSessions)
{
    // The answer repeats the SPID column, pads values with blanks and lists session 60 twice.
    // Session 61 belongs to a database that is not selected, so of three rows one is left on the
    // page.
    server.onExact("exec sp_who2", FakeAnswer::table({"SPID", "Login", "HostName", "DBName", "ProgramName", "SPID"},
                                                     {{" 60 ", "jan", "PC1  ", "zIvuz_A", "ZUNA ", " 60 "},
                                                      {" 60 ", "jan", "PC1  ", "zIvuz_A", "ZUNA ", " 60 "},
                                                      {" 61 ", "eva", "PC2", "zIvuz_Ř", "ZUNA", " 61 "}}));
    TFrm_srvMain &w = create();
    // No login runs in this test, so the master connection is opened by hand.
    w.state().ADC_master = server.factory().create();
    w.state().ADC_master->setConnectionString("Driver={FreeTDS};Server={s};Database={master};UID={sa};PWD={x}");
    ASSERT_TRUE(w.state().ADC_master->open());
    w.state().FVerze = 15;
    w.B_Instal->click();
    EXPECT_EQ(w.currentPageName().toStdString(), "Tab_Vyber");
    ASSERT_EQ(w.dxListBox->count(), 2);
    w.dxListBox->setCurrentRow(0);
    EXPECT_EQ(w.L_NazevDatabaze->text().toStdString(), "zIvuz_A");
    EXPECT_EQ(w.B_InstalSluzby->text().toStdString(), "Instalace služby");

    // Limits the users page to the sessions of this database.
    w.state().dx_seznam = {"zIvuz_A"};
    w.B_SeznamUzivatelu->click();
    EXPECT_EQ(w.currentPageName().toStdString(), "Tab_Uzivatele");
    ASSERT_EQ(w.DBG_WHO2->rowCount(), 1);
    // The blanks around the values are cut off: "PC1  " is shown as PC1 and " 60 " as 60.
    EXPECT_EQ(w.DBG_WHO2->item(0, 1)->text().toStdString(), "PC1");
    EXPECT_EQ(w.DBG_WHO2->item(0, 3)->text().toStdString(), "60");
    EXPECT_EQ(w.B_UzivPokracovat->text().toStdString(), "Zpět");
    w.DBG_WHO2->selectRow(0);
    // Forgets the earlier statements, so the kill found below comes from this click.
    server.clearStatements();
    w.BitBtn1->click();
    const auto sql = server.sqlTexts();
    EXPECT_NE(std::find(sql.begin(), sql.end(), "kill 60"), sql.end());
}

// Adds what the sample-table load needs: one table T_D with the single column A, and a list with a
// "Nová" entry between two real databases. A load shows itself by the delete it sends to each
// target.
class JenTabulkyWindowTest : public LaunchWindowTest {
  protected:
    TFrm_srvMain &createWithList()
    {
        server.onExact(std::string(engine::sampleTableQuery()),
                       FakeAnswer::table({"TABLENAME", "PORADI", "AKCE", "PODMINKA", "SKRIPT", "VERZE"},
                                         {{"T_D", "1", "D", "", "", "0"}}));
        server.onExact(engine::insertableColumnsQuery("T_D"), FakeAnswer::table({"name"}, {{"A"}}));
        server.onExact("select max(verze) from T09Verze where poradi =4", FakeAnswer::table({"v"}, {{"5"}}));
        TFrm_srvMain &w = create();
        // The login data is put into the state by hand, since no login fills it here.
        w.state().FServer = "srv";
        w.state().FJmeno = "sa";
        w.state().FPassword = "x";
        for (const char *name : {"zIvuz_A", "Nová databáze", "zIvuz_Ř"})
            w.addDatabaseItem(w.dxListBox, QString::fromUtf8(name));
        w.showPage(QStringLiteral("Tab_Vyber"));
        return w;
    }

    // Kept apart from createWithList(), so that a test can leave the install database unconnected.
    // It returns void because ASSERT_TRUE requires it.
    void connectInstallDatabase(TFrm_srvMain &w)
    {
        w.state().ADC_INSTAL = server.factory().create();
        w.state().ADC_INSTAL->setConnectionString(
            "Driver={FreeTDS};Server={srv};Database={ZIVUZ_INSTALC};UID={sa};PWD={x}");
        ASSERT_TRUE(w.state().ADC_INSTAL->open());
    }

    // Names the databases that received the delete, in the order the statements arrived. The text
    // is compared exactly, with its trailing blank.
    std::vector<std::string> deletesIn() const
    {
        std::vector<std::string> databases;
        for (const auto &statement : server.statements())
            if (statement.sql == "delete FROM [T_D] ")
                databases.push_back(statement.database);
        return databases;
    }
};

// The button runs the load into the selected databases, in list order, and says how it
// ended; "Nová…" entries are left alone with their message.
TEST_F(JenTabulkyWindowTest, LoadsTheSelectedDatabasesAndSaysSo)
{
    TFrm_srvMain &w = createWithList();
    connectInstallDatabase(w);
    w.setRG_HlaseniItemIndex(1); // silent, as after "Reinstalace"
    // Selected out of order on purpose: rows 2, 0, 1 are still loaded as 0 and then 2, while row
    // 1, the "Nová" entry, just gives its message.
    for (int row : {2, 0, 1})
        w.dxListBox->item(row)->setSelected(true);

    w.B_JenTabulky->click();

    EXPECT_EQ(deletesIn(), (std::vector<std::string>{"zIvuz_A", "zIvuz_Ř"}));
    EXPECT_EQ(messages, (std::vector<std::string>{"Ještě nejsou vytvořeny vzorové databáze, nelze je nahrávat ",
                                                  "Vzorové tabulky jsou nahrány do zIvuz_A, zIvuz_Ř"}));
}

// Errors that silent mode keeps in the log still reach the window as the end's message.
TEST_F(JenTabulkyWindowTest, ErrorsOfASilentLoadAreNamedAtTheEnd)
{
    // The delete fails in whichever database it is sent to, which gives the one error counted in
    // the message below.
    server.onExact("delete FROM [T_D] ", FakeAnswer::error(547, "The DELETE statement conflicted."));
    TFrm_srvMain &w = createWithList();
    connectInstallDatabase(w);
    w.setRG_HlaseniItemIndex(1);
    w.dxListBox->item(0)->setSelected(true);

    w.B_JenTabulky->click();

    // A single message proves that the error itself was not shown separately in silent mode.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Nahrání vzorových tabulek do zIvuz_A skončilo s chybami (1), podrobnosti jsou v logu");
}

TEST_F(JenTabulkyWindowTest, RefusalsSayWhyAndLoadNothing)
{
    TFrm_srvMain &w = createWithList();
    // Both conditions are unmet at this click, and the message about the selection comes, so the
    // selection is checked first.
    w.B_JenTabulky->click(); // nothing selected
    w.dxListBox->item(0)->setSelected(true);
    w.B_JenTabulky->click(); // no install database in this session

    EXPECT_TRUE(deletesIn().empty());
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "Vyberte ze seznamu databáze, do kterých se mají nahrát vzorové tabulky");
    // rfind with position 0 looks at the start of the text alone, so the result 0 means that the
    // message begins with these words.
    EXPECT_EQ(messages[1].rfind("Instalační databáze není v tomto spuštění obnovena ani připojena", 0), 0u);
}

// "Poslat zprávu uživateli" always ends with a message: no command set, nothing selected,
// sent, or not sent to a computer whose name cannot be one.
TEST_F(LaunchWindowTest, MessageToUsersSaysHowItEnded)
{
    // The second computer name begins with a dash and holds quotes, so a command could take it for
    // an option; it must be refused and named in the message.
    server.onExact("exec sp_who2", FakeAnswer::table({"SPID", "Login", "HostName", "DBName", "ProgramName"},
                                                     {{" 60 ", "jan", "PC1", "zIvuz_A", "ZUNA"},
                                                      {" 61 ", "eva", "-x \"PC2\"", "zIvuz_A", "ZUNA"}}));
    TFrm_srvMain &w = create();
    w.state().ADC_master = server.factory().create();
    w.state().ADC_master->setConnectionString("Driver={FreeTDS};Server={s};Database={master};UID={sa};PWD={x}");
    ASSERT_TRUE(w.state().ADC_master->open());
    w.B_SeznamUzivatelu->click();
    ASSERT_EQ(w.DBG_WHO2->rowCount(), 2);

    w.DBG_WHO2->selectRow(0);
    w.Button3->click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Zprávu nelze poslat: v souboru setupzuna.local.ini není nastaven příkaz [USERS] MessageCommand");

    // Written while the window is already open, so the setting has to be read at the click. The
    // command true succeeds without doing anything.
    writeFile(folder.file("setupzuna.local.ini"), "[USERS]\r\nMessageCommand=true\r\n");
    w.DBG_WHO2->clearSelection();
    w.Button3->click();
    w.DBG_WHO2->selectRow(0);
    w.Button3->click();
    // Both rows are selected now, but the message names the failed computer alone; PC1 is not
    // mentioned again.
    w.DBG_WHO2->selectAll();
    w.Button3->click();
    // The first text was checked above, so it is simply repeated here to compare the whole list.
    EXPECT_EQ(messages, (std::vector<std::string>{
                            messages[0], "Vyberte v seznamu uživatele, kterým se má zpráva poslat",
                            "Zpráva je poslána na počítače PC1",
                            "Zprávu se nepodařilo poslat na počítače -x \"PC2\", podrobnosti jsou v logu"}));
}

// The hidden report button sends the report for the data connection's database, and says
// so; without a database it says why nothing was sent.
TEST_F(LaunchWindowTest, ReportButtonSendsForTheDataConnectionsDatabase)
{
    TFrm_srvMain &w = create();
    // There is no data connection yet, so this click gives the refusal and sends nothing.
    w.Button1->click();
    w.state().ADC_data = server.factory().create();
    // The connection gets its string but is not opened here; the click below opens it and takes
    // the database name zIvuz_A for the message.
    w.state().ADC_data->setConnectionString("Driver={FreeTDS};Server={s};Database={zIvuz_A};UID={sa};PWD={x}");
    w.Button1->click();
    // One entry for two clicks: the refused one did not reach OdesliMail.
    EXPECT_EQ(calls, std::vector<std::string>{"OdesliMail"});
    EXPECT_TRUE(w.state().ADC_data->connected());
    EXPECT_EQ(messages, (std::vector<std::string>{"Zprávu o reinstalaci nelze odeslat: není připojena databáze",
                                                  "Zpráva o reinstalaci databáze zIvuz_A je předána, výsledek je v logu"}));
}

} // namespace
} // namespace zuna
