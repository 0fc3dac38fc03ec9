// The launch on the main window: the unattended run from the deferred start to the closed
// window, the list and its panel, and the users page.
#include "shell/launch_window.h"

#include "shell/launch_run_parts.h"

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

class LaunchWindowTest : public MainWindowFixture {
  protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        recordDeferredStart = false;
        writeFile(folder.file("setupzuna.ini"),
                  "[DEBUG]\r\nPriorita=9\r\n[SQL]\r\nSERVER=srv\r\n[AUTOSTART]\r\nUSER=sa\r\n");
        server.onExact("exec sp_helpdb", FakeAnswer::table({"name"}, {{"master"}, {"zIvuz_A"}, {"zIvuz_Ř"}}));
        server.onRegex(R"(^SELECT OBJECT_ID\('\[zIvuz_)", FakeAnswer::table({"id"}, {{"7"}}));
        server.onExact("select @@SPID", FakeAnswer::table({"c"}, {{"55"}}));
        LaunchRunParts parts;
        parts.KontrolaInstalace = [this](Context &) { return record("KontrolaInstalace", false); };
        parts.KontrolaVerzeServeru = [this](Context &) { return record("KontrolaVerzeServeru", true); };
        parts.ObnovaDat = [this](Context &) { return record("ObnovaDat", true); };
        parts.VlastniInstalace = [this](Context &ctx) {
            return record("VlastniInstalace " + ctx.state.FNazevDatabaze, true);
        };
        parts.OdesliMail = [this](Context &) { record("OdesliMail", true); };
        addLaunchHooks(hooks, parts);
    }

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
        while (w.isVisible() && guard.elapsed() < guardMs)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        return !w.isVisible();
    }
};

TEST_F(LaunchWindowTest, AutoRunGoesFromTheDeferredStartToTheClosedWindow)
{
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
    EXPECT_TRUE(messages.empty());
}

TEST_F(LaunchWindowTest, ServiceStartedRunFillsTheNewVersionPageAndEndsWithTheClosedWindow)
{
    server.onRegex("REI_AKTMODULY", FakeAnswer::table({"d"}, {{"202610260954"}}));
    TFrm_srvMain &w = create({"/SLUZBASTART", "heslo", "zIvuz_A"});
    EXPECT_EQ(w.currentPageName().toStdString(), "Tab_UvodzZuna");
    EXPECT_EQ(w.lx_NovaVerzeDatum->text().toStdString(), "26.10.2026");
    EXPECT_EQ(w.state().FVerzeInstal, "26.10.2026 09:54");
    w.show();
    calls.clear();
    w.Start();
    EXPECT_EQ(calls, (std::vector<std::string>{"KontrolaInstalace", "KontrolaVerzeServeru", "KontrolaInstalace",
                                               "KontrolaVerzeServeru", "VlastniInstalace zIvuz_A", "OdesliMail"}))
        << runLog();
    EXPECT_FALSE(w.isVisible());
}

// The real run's routines against the fake server: the install database cannot be prepared
// (no archive), and the unattended run still ends by itself.
TEST_F(LaunchWindowTest, AutoRunWithTheRealRunEndsByItselfWhenTheInstallDatabaseFails)
{
    hooks = {};
    addLaunchHooks(hooks, launchRunParts());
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
    EXPECT_EQ(log.find("VlastniInstalace"), std::string::npos) << log;
}

TEST_F(LaunchWindowTest, AutoRunWithARefusedLoginClosesItsWindowAfterTheMessageTime)
{
    writeFile(folder.file("setupzuna.local.ini"), "[AUTOSTART]\r\nMessageTimeout=1\r\n");
    server.refuseLogin({{"Login failed for user 'sa'.", 18456, "28000"}});
    TFrm_srvMain &w = create({"/AUTO", "heslo", "zIvuz_A"});
    w.show();
    w.FormActivate(); // the deferred start, once
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(closesWithin(w, 20000)) << "the unattended window stayed open";
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "ObnovaDat"), 0);
    EXPECT_TRUE(w.B_Instal->isVisibleTo(w.Tab_Uvod));
}

TEST_F(LaunchWindowTest, InteractiveListShowsThePanelAndTheUsersPageListsTheSessions)
{
    server.onExact("exec sp_who2", FakeAnswer::table({"SPID", "Login", "HostName", "DBName", "ProgramName", "SPID"},
                                                     {{" 60 ", "jan", "PC1  ", "zIvuz_A", "ZUNA ", " 60 "},
                                                      {" 60 ", "jan", "PC1  ", "zIvuz_A", "ZUNA ", " 60 "},
                                                      {" 61 ", "eva", "PC2", "zIvuz_Ř", "ZUNA", " 61 "}}));
    TFrm_srvMain &w = create();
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

    w.state().dx_seznam = {"zIvuz_A"};
    w.B_SeznamUzivatelu->click();
    EXPECT_EQ(w.currentPageName().toStdString(), "Tab_Uzivatele");
    ASSERT_EQ(w.DBG_WHO2->rowCount(), 1);
    EXPECT_EQ(w.DBG_WHO2->item(0, 1)->text().toStdString(), "PC1");
    EXPECT_EQ(w.DBG_WHO2->item(0, 3)->text().toStdString(), "60");
    EXPECT_EQ(w.B_UzivPokracovat->text().toStdString(), "Zpět");
    w.DBG_WHO2->selectRow(0);
    server.clearStatements();
    w.BitBtn1->click();
    const auto sql = server.sqlTexts();
    EXPECT_NE(std::find(sql.begin(), sql.end(), "kill 60"), sql.end());
}

} // namespace
} // namespace zuna
