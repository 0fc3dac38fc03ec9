// The main window: start-up in the four run modes, the single deferred start, the log
// frame, closing and cancelling, navigation and the start page's buttons.
#include "shell/main_window.h"

#include "foundation/build_stamp.h"
#include "foundation/trace_log.h"
#include "shell/program_hooks.h"
#include "tests/shell/main_window_fixture.h"
#include "tests/support/fake_sql_server.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/focus_walk.h"
#include "ui/zuna_skin.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QToolButton>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

namespace zuna {
namespace {

using test::readFile;
using test::writeFile;

// One way of starting the program. callsAfterActivation lists the recorded hooks over the window's
// whole life, so it begins with CreateTab_UvodzZuna where the constructor already runs it.
struct ModeCase {
    std::vector<std::string> arguments;
    const char *page;
    bool silent;
    std::vector<std::string> callsAfterActivation;
};

class RunModeTest : public MainWindowFixture, public testing::WithParamInterface<ModeCase> {};

// The window is activated twice before the event loop runs and once after the steps have run. A
// start posted twice or repeated later would show up as extra entries in calls.
TEST_P(RunModeTest, PageSilentModeAndDeferredStart)
{
    const ModeCase &c = GetParam();
    TFrm_srvMain &w = create(c.arguments);
    EXPECT_EQ(w.currentPageName().toStdString(), c.page);
    EXPECT_EQ(w.state().TichyRezim, c.silent);
    // The choice on the page stays at its first item even in the modes where the state is silent;
    // the run mode sets the state alone.
    EXPECT_EQ(w.RG_HlaseniItemIndex(), 0);
    w.FormActivate();
    w.FormActivate(); // switching back to the window starts nothing more
    QApplication::processEvents();
    w.FormActivate();
    QApplication::processEvents();
    EXPECT_EQ(calls, c.callsAfterActivation);
}

// Silent mode and the deferred start are separate matters: "/ZUNASTART" is silent but starts
// nothing, "/AUTO" starts both steps from the ordinary first page, and "/SLUZBASTART" has the
// new-version page and both steps.
const ModeCase kModeCases[] = {
    {{}, "Tab_Uvod", false, {}},
    {{"/AUTO", "heslo", "zIvuz_A"}, "Tab_Uvod", true, {"B_InstalClick", "B_UpravaClick"}},
    {{"/ZUNASTART", "heslo", "zIvuz_A"}, "Tab_UvodzZuna", true, {"CreateTab_UvodzZuna"}},
    {{"/SLUZBASTART", "heslo", "zIvuz_A"},
     "Tab_UvodzZuna",
     true,
     {"CreateTab_UvodzZuna", "B_InstalClick", "B_UpravaClick"}},
};

std::string modeName(const testing::TestParamInfo<ModeCase> &info)
{
    // Matched to kModeCases by position, so both lists have to change together.
    static const char *const kNames[] = {"Interactive", "Auto", "ZunaStart", "SluzbaStart"};
    return kNames[info.index];
}

INSTANTIATE_TEST_SUITE_P(Modes, RunModeTest, testing::ValuesIn(kModeCases), modeName);

TEST_F(MainWindowFixture, DeferredStartWaitsForTheEventLoop)
{
    // The switch is given in lower case here and in capitals elsewhere; both must be recognised.
    TFrm_srvMain &w = create({"/auto"});
    w.FormActivate();
    // The flag is set at activation and not when the steps run. That is what keeps a second
    // activation from posting them again while the first post is still waiting.
    EXPECT_TRUE(w.state().FJeSpusteno);
    EXPECT_TRUE(calls.empty()); // posted, not run
    QApplication::processEvents();
    EXPECT_EQ(calls.size(), 2u);
}

// FormActivate is not called here: showing and activating the window must lead to it through Qt's
// own events, and a repeated activation must not start the steps again.
TEST_F(MainWindowFixture, ShowingTheWindowActivatesItOnce)
{
    TFrm_srvMain &w = create({"/AUTO"});
    w.show();
    w.activateWindow();
    QApplication::processEvents();
    w.activateWindow();
    QApplication::processEvents();
    EXPECT_EQ(calls, (std::vector<std::string>{"B_InstalClick", "B_UpravaClick"}));
}

TEST_F(MainWindowFixture, StartUpFramesTheRunInTheLog)
{
    // With Priorita=9 the entry lines "]Z" and the exit lines "]K" of the handlers are written,
    // and the test looks for both.
    writeFile(folder.file("setupzuna.ini"), "[DEBUG]\r\nPriorita=9\r\n");
    // Stands for a run that ended without merging its log. The next start has to move this line to
    // the beginning of setupzuna.log before it writes its own.
    writeFile(folder.file("setupzunaA.log"), "line of the previous run\r\n");
    create({"/AUTO", "tajne", "zIvuz_A"});

    const std::string all = allLog();
    EXPECT_EQ(all.find("line of the previous run"), 0u);
    EXPECT_NE(all.find("]" + std::string(64, '-') + " "), std::string::npos);
    // The constructor's entry line is in setupzuna.log and its exit line in setupzunaA.log,
    // because the switch to the new run log falls between them.
    EXPECT_NE(all.find("]Z TFrm_srvMain.Construktor create "), std::string::npos);
    EXPECT_NE(all.find("]Parametry "), std::string::npos);
    // The parameters are logged, but the password among them must not appear.
    EXPECT_EQ(all.find("tajne"), std::string::npos);
    EXPECT_EQ(all.find("Nová Instalace"), std::string::npos);

    const std::string run = runLog();
    const std::size_t heading = run.find("]Nová Instalace (setupzuna.exe) \r\n");
    ASSERT_NE(heading, std::string::npos);
    // The first line break in the run log must be the one right after the heading, which makes the
    // heading the first line whatever stands before its "]".
    EXPECT_EQ(run.find("\r\n"), heading + std::string("]Nová Instalace (setupzuna.exe) ").size());
    EXPECT_NE(run.find("]Verze SETUPZUNA " + std::string(buildStamp()) + " "), std::string::npos);
    EXPECT_NE(run.find("]K TFrm_srvMain.FormCreate "), std::string::npos);
    EXPECT_NE(run.find("]K TFrm_srvMain.Construktor create "), std::string::npos);
}

TEST_F(MainWindowFixture, CancelEndsAtOnceAndLeavesTheRunLog)
{
    TFrm_srvMain &w = create({"/ZUNASTART"});
    w.cxButton2->click();
    // The fixture replaces quitting with a counter, so the test process goes on and the call can
    // be checked.
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(runLog().empty()); // merged only at the next start
}

TEST_F(MainWindowFixture, ClosingMergesTheLog)
{
    TFrm_srvMain &w = create();
    // Makes sure there is a run log to merge; otherwise its absence after closing would prove
    // nothing.
    ASSERT_FALSE(runLog().empty());
    w.Button5->click();
    EXPECT_FALSE(std::filesystem::exists(folder.file("setupzunaA.log")));
    EXPECT_NE(allLog().find("]Nová Instalace (setupzuna.exe) "), std::string::npos);
    // Closing takes another path than cxButton2: it merges the log and does not ask the
    // application to quit.
    EXPECT_EQ(quits, 0);
}

// The probes and the new-version page run in the order of the start-up steps, the page
// after the run mode (silent, credentials) is known and the log heading is written.
TEST_F(MainWindowFixture, StartUpStepsRunInOrder)
{
    std::vector<std::string> order;
    // Builds a hook that appends its name. The name is copied into the hook while the list is
    // shared by reference, so the hooks write into one sequence.
    auto step = [&order](const char *name) { return [&order, name](TFrm_srvMain &) { order.push_back(name); }; };
    // Written out separately because this hook returns a result: an empty optional means that the
    // driver is present.
    hooks.DriverCheck = [&order](TFrm_srvMain &) {
        order.push_back("DriverCheck");
        return std::optional<std::string>();
    };
    hooks.Je64Bit = step("Je64Bit");
    hooks.MSIVer = step("MSIVer");
    hooks.windowsVersion = step("windowsVersion");
    hooks.computerName = step("computerName");
    hooks.PowerShell = step("PowerShell");
    hooks.netframework351SP1 = step("netframework351SP1");
    // The expectations run inside the hook, while the window is still being built. They check what
    // the page can rely on at that moment, which the finished window could no longer show.
    hooks.CreateTab_UvodzZuna = [&](TFrm_srvMain &w) {
        order.push_back("CreateTab_UvodzZuna");
        EXPECT_TRUE(w.state().TichyRezim);
        EXPECT_EQ(w.state().FRei_databaze, "zIvuz_A");
        EXPECT_EQ(w.state().FNAZEVINSTAL, "ZIVUZ_INSTALC");
        EXPECT_NE(runLog().find("]Nová Instalace (setupzuna.exe) "), std::string::npos);
    };
    // The database name has spaces around it, and the hook expects it trimmed.
    create({"/SLUZBASTART", "heslo", " zIvuz_A "});
    // netframework351SP1 comes after the page is created, unlike the other probes, so the list is
    // compared as a whole.
    EXPECT_EQ(order, (std::vector<std::string>{"DriverCheck", "Je64Bit", "MSIVer", "windowsVersion", "computerName",
                                               "PowerShell", "CreateTab_UvodzZuna", "netframework351SP1"}));
}

// The name is used twice: as the handler's name in the log lines and as the name of the test.
struct HandlerCase {
    const char *name;
    std::function<void(TFrm_srvMain &)> run;
};

class HandlerLinesTest : public MainWindowFixture, public testing::WithParamInterface<HandlerCase> {};

TEST_P(HandlerLinesTest, WritesEntryAndExitLines)
{
    writeFile(folder.file("setupzuna.ini"), "[DEBUG]\r\nPriorita=9\r\n");
    TFrm_srvMain &w = create();
    GetParam().run(w);
    // The space and the line break are part of the searched text, so a handler whose name merely
    // begins the same way does not match.
    const std::string name = std::string("TFrm_srvMain.") + GetParam().name + " \r\n";
    const std::string log = runLog();
    const std::size_t entry = log.find("]Z " + name);
    ASSERT_NE(entry, std::string::npos);
    // The search for the exit line starts at the entry line, so an exit written earlier does not
    // count.
    EXPECT_NE(log.find("]K " + name, entry), std::string::npos);
}

// The handlers are mostly reached through their button or action, which checks the wiring as well
// as the lines. The buttons that close the window are left to a test of their own, because closing
// moves the entry line into the other log.
const HandlerCase kHandlerCases[] = {
    {"FormActivate", [](TFrm_srvMain &w) { w.FormActivate(); }},
    {"B_zpetClick", [](TFrm_srvMain &w) { w.B_zpet->click(); }},
    {"Act_ZpetStartzZunaExecute", [](TFrm_srvMain &w) { w.Act_ZpetStartzZuna->trigger(); }},
    {"RG_HlaseniClick", [](TFrm_srvMain &w) { w.setRG_HlaseniItemIndex(1); }},
    {"Tab_UvodEnter",
     [](TFrm_srvMain &w) {
         // Tab_Uvod is already shown after an interactive start, so the window leaves it first and
         // the second call really enters it.
         w.showPage(QStringLiteral("Tab_Vyber"));
         w.showPage(QStringLiteral("Tab_Uvod"));
     }},
    {"Act_PokracovatExecute", [](TFrm_srvMain &w) { w.Act_Pokracovat->trigger(); }},
    {"cxButton2Click", [](TFrm_srvMain &w) { w.cxButton2->click(); }},
};

std::string handlerName(const testing::TestParamInfo<HandlerCase> &info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Handlers, HandlerLinesTest, testing::ValuesIn(kHandlerCases), handlerName);

// Closing merges between the entry and exit lines: the exit lines start the next run log.
TEST_F(MainWindowFixture, ClosingLinesAroundTheMerge)
{
    writeFile(folder.file("setupzuna.ini"), "[DEBUG]\r\nPriorita=9\r\n");
    TFrm_srvMain &w = create();
    // B_KonecClick closes the window from inside, so the two handlers are nested: both entries are
    // written, the log is merged, and then both exits follow, FormClose first.
    w.B_Konec->click();
    EXPECT_NE(allLog().find("]Z TFrm_srvMain.B_KonecClick \r\n"), std::string::npos);
    EXPECT_NE(allLog().find("]Z TFrm_srvMain.FormClose \r\n"), std::string::npos);
    EXPECT_NE(runLog().find("]K TFrm_srvMain.FormClose \r\n"), std::string::npos);
    EXPECT_NE(runLog().find("]K TFrm_srvMain.B_KonecClick \r\n"), std::string::npos);
    // Destroying the window writes to the log begun after the merge. That log has no heading,
    // since a heading belongs to a start.
    window.reset();
    EXPECT_NE(runLog().find("]Z TFrm_srvMain.FormDestroy \r\n"), std::string::npos);
    EXPECT_EQ(runLog().find("Nová Instalace"), std::string::npos);
}

TEST_F(MainWindowFixture, VersionLineFollowsVerzeTxt)
{
    TFrm_srvMain &without = create();
    EXPECT_TRUE(without.L_RVerze->isHidden());
    // The old window is destroyed explicitly because create builds the new one before its
    // assignment releases the old. Without this, two windows would share the folder and its logs
    // for a moment. The first reference must not be used from here on.
    window.reset();
    // Must be written before the next create, as the line is made during start-up. The digits
    // after the semicolon are four for the year and two each for month, day, hour and minute; the
    // label shows the day first and puts a colon into the time.
    writeFile(folder.file("verze.txt"), "v:2026.10.1 ; 202610260954\r\n");
    TFrm_srvMain &with = create();
    EXPECT_FALSE(with.L_RVerze->isHidden());
    EXPECT_EQ(with.L_RVerze->text().toStdString(), "Verze reinstalace v:2026.10.1 26.10.2026 09:54 V");
}

TEST_F(MainWindowFixture, FoldersAndLogFolderLabels)
{
    TFrm_srvMain &w = create();
    // The fixture points KORVEN_ROOT at a temporary folder, so the start creates TEMP there and
    // not in the real location.
    EXPECT_EQ(w.state().FTemp2, korven.file("KORVEN") + "/TEMP");
    EXPECT_TRUE(std::filesystem::is_directory(w.state().FTemp2));
    EXPECT_EQ(w.L_Log->text().toStdString(), folder.path().string());
    EXPECT_EQ(w.L_logx->text().toStdString(), folder.path().string());
    // The start makes the program folder the current one. For this reason the fixture's TearDown
    // moves elsewhere before the temporary folder is removed.
    EXPECT_EQ(std::filesystem::current_path(), folder.path());
}

TEST_F(MainWindowFixture, SettingsShowInTheOptions)
{
    // "0" unticks the box, while the word "false" further down leaves it ticked, so this setting
    // must not be read as a general boolean.
    writeFile(folder.file("setupzuna.ini"), "[SQL]\r\nbackup=0\r\n");
    EXPECT_FALSE(create().Ch_backup->isChecked());
    window.reset();
    writeFile(folder.file("setupzuna.ini"), "[SQL]\r\nbackup=false\r\n");
    EXPECT_TRUE(create().Ch_backup->isChecked());
}

TEST_F(MainWindowFixture, DriverCheckFailureIsShownAndStartGoesOn)
{
    // A returned text is the reason for the failure and is placed after "Příčina:". The failure is
    // reported once and does not stop the start, so the first page still comes up.
    hooks.DriverCheck = [](TFrm_srvMain &) { return std::optional<std::string>("ovladač chybí"); };
    TFrm_srvMain &w = create();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Není nainstalovaný MSOLEDB \r\nPříčina: ovladač chybí");
    EXPECT_EQ(w.currentPageName().toStdString(), "Tab_Uvod");
}

TEST_F(MainWindowFixture, StartPageButtonsTogether)
{
    TFrm_srvMain &w = create();
    const std::vector<QPushButton *> six = {w.B_Instal,    w.B_IstalaceKlienta, w.B_ZalozNoveDemo,
                                            w.B_ZalozDemo, w.B_SQLExpress,      w.BMSInstall};
    w.DisableAllButtons();
    for (QPushButton *button : six)
        EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
    // Button5 closes the window, so it has to stay available while the six others are blocked.
    EXPECT_TRUE(w.Button5->isEnabled());
    w.EnableAllButtons();
    for (QPushButton *button : six)
        EXPECT_TRUE(button->isEnabled()) << button->objectName().toStdString();
}

TEST_F(MainWindowFixture, SlotsLayTheButtonOverTheBar)
{
    TFrm_srvMain &w = create();
    EXPECT_EQ(w.B_SQLExpress->parentWidget(), w.PBSQLInstall);
    EXPECT_EQ(w.LSQLInstall->parentWidget(), w.PBSQLInstall);
    EXPECT_EQ(w.BMSInstall->parentWidget(), w.PBMSInstall);
    w.show();
    // The layout is applied once the window is shown and its events are handled; before that the
    // geometry would not be the final one.
    QApplication::processEvents();
    // The button is a child of the bar and its geometry is in the bar's coordinates, so equality
    // with rect means that it covers the bar exactly.
    EXPECT_EQ(w.B_SQLExpress->geometry(), w.PBSQLInstall->rect());
    EXPECT_TRUE(w.Panel_OS->isVisible());
    w.hide();
}

TEST_F(MainWindowFixture, SilentModeChoice)
{
    TFrm_srvMain &w = create();
    // The choice can be set from code or by clicking the radio button, and both ways have to reach
    // the state. Item 1 is silent, item 0 is not.
    w.setRG_HlaseniItemIndex(1);
    EXPECT_TRUE(w.state().TichyRezim);
    w.RG_Hlaseni->findChild<QRadioButton *>(QStringLiteral("RG_Hlaseni_0"))->click();
    EXPECT_FALSE(w.state().TichyRezim);
    EXPECT_EQ(w.RG_HlaseniItemIndex(), 0);
}

TEST_F(MainWindowFixture, NavigationAndTheUsersPageActions)
{
    int reinstalls = 0;
    // Hooks are handed over in create, so they have to be set before it.
    hooks.B_reinstalaceClick = [&reinstalls](TFrm_srvMain &) { ++reinstalls; };
    TFrm_srvMain &w = create();
    w.B_zpet->click();
    EXPECT_EQ(w.currentPageName().toStdString(), "Tab_Vyber");
    // One button serves two purposes: the assigned action gives it both its text and its target.
    // Exchanging the action is enough, and the click needs no other change.
    w.setUzivPokracovatAction(w.Act_ZpetStartzZuna);
    EXPECT_EQ(w.B_UzivPokracovat->text().toStdString(), "Zpět");
    w.B_UzivPokracovat->click();
    EXPECT_EQ(w.currentPageName().toStdString(), "Tab_UvodzZuna");
    w.setUzivPokracovatAction(w.Act_Pokracovat);
    w.B_UzivPokracovat->click();
    EXPECT_EQ(w.currentPageName().toStdString(), "Tab_Krok1");
    // Continuing also runs the reinstall handler, exactly once, and leaves its button disabled.
    EXPECT_EQ(reinstalls, 1);
    EXPECT_FALSE(w.B_reinstalace->isEnabled());
}

// With the program's handlers every button, hidden ones included, does something; without
// them the check names the buttons whose handler is missing.
TEST_F(MainWindowFixture, EveryButtonHasAHandler)
{
    // The fixture wraps a few hooks even here, so the names below are chosen from those it leaves
    // empty. B_Konec is handled by the window itself and must not be reported.
    TFrm_srvMain &bare = create();
    const QStringList missing = bare.unhandledButtons();
    for (const char *name : {"B_JenTabulky", "Button1", "BitBtn1", "Button3", "B_SQLExpress"})
        EXPECT_TRUE(missing.contains(QString::fromLatin1(name))) << name;
    EXPECT_FALSE(missing.contains(QStringLiteral("B_Konec")));
    window.reset();

    hooks = programHooks();
    TFrm_srvMain &w = create();
    // The names are joined into one text, so that a failure prints which buttons are left without
    // a handler.
    EXPECT_EQ(w.unhandledButtons().join(u' ').toStdString(), "");
}

// Enter presses the focused control as Space does; a disabled button stays unpressed and
// a list keeps its own Enter.
TEST_F(MainWindowFixture, EnterPressesTheFocusedButton)
{
    int pressed = 0;
    hooks.B_JenTabulkyClick = [&pressed](TFrm_srvMain &) { ++pressed; };
    TFrm_srvMain &w = create();
    w.showPage(QStringLiteral("Tab_Vyber"));
    w.show();
    w.activateWindow();
    QApplication::processEvents();
    auto press = [](QWidget *target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(target, &event);
    };
    w.B_JenTabulky->setFocus(Qt::TabFocusReason);
    press(w.B_JenTabulky, Qt::Key_Return);
    // The Enter of the numeric keypad is a different key and carries its own modifier, so it is
    // tried separately.
    press(w.B_JenTabulky, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(pressed, 2);

    // The state is compared with the one before the key, so the test does not depend on how the
    // box starts.
    const bool backup = w.Ch_backup->isChecked();
    w.Ch_backup->setFocus(Qt::TabFocusReason);
    press(w.Ch_backup, Qt::Key_Return);
    EXPECT_NE(w.Ch_backup->isChecked(), backup);

    w.B_JenTabulky->setEnabled(false);
    press(w.B_JenTabulky, Qt::Key_Return);
    w.dxListBox->setFocus(Qt::TabFocusReason);
    press(w.dxListBox, Qt::Key_Return);
    // The count is still two after a key to the disabled button and another to the list, so
    // neither reached the handler.
    EXPECT_EQ(pressed, 2);
    w.hide();
}

TEST_F(MainWindowFixture, ComponentsCarryTheirNames)
{
    TFrm_srvMain &w = create();
    for (const char *name : {"B_Instal", "Tab_Vyber", "L_Hlaseni", "Prg", "PageInstal", "Panel_OS", "Panel_Info",
                             "Group_Sluzba", "E_CestaSluzba", "dxListBox", "dx_seznam", "RG_Hlaseni", "LL_Log",
                             "DBG_WHO2", "cxButton2", "Tab_HelpSQL2008", "Tab_Progress"})
        EXPECT_NE(w.findChild<QWidget *>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(w.windowTitle().toStdString(), "Instalační program");
    // The designed size, bounded by the screen (the scale tests check it on real sizes).
    EXPECT_LE(w.width(), 1008);
    EXPECT_LE(w.height(), 661);
    // The window is not shown in this test, so isHidden is used: it tells which controls were
    // hidden on purpose, whereas isVisible would be false for all.
    EXPECT_TRUE(w.B_reinstalace->isHidden());
    EXPECT_TRUE(w.LL_Log->isHidden());
    EXPECT_TRUE(w.Button1->isHidden());
    EXPECT_TRUE(w.B_ZmenaLevel->isHidden());
}

// Tab walks each page in the order of its layout (left to right, top to bottom): the left
// panel first, then the page shown; hidden controls are skipped.
struct TabOrderCase {
    const char *page;
    std::vector<std::string> order;
};

// The part of the walk that is common to the pages. It leaves out B_ZmenaLevel, which is hidden
// after the start.
const std::vector<std::string> kPanel = {"Ch_backup", "E_CestaSluzba", "B_CestaSluzba", "Ch_InstalSluzba"};

std::vector<std::string> panelThen(std::vector<std::string> page)
{
    std::vector<std::string> order = kPanel;
    order.insert(order.end(), page.begin(), page.end());
    return order;
}

class TabOrderTest : public MainWindowFixture, public testing::WithParamInterface<TabOrderCase> {};

TEST_P(TabOrderTest, FocusChainFollowsTheLayout)
{
    TFrm_srvMain &w = create();
    w.showPage(QString::fromLatin1(GetParam().page));
    // The walk begins at Ch_backup, the first stop of the panel, so its result can be compared
    // directly with the panel's names followed by those of the page.
    EXPECT_EQ(test::tabWalk(w, *w.Ch_backup), panelThen(GetParam().order));
}

// RG_Hlaseni_0 stands for its whole group: in Qt, Tab stops at the checked button of an exclusive
// group, and the first one is checked after the start. Controls hidden at the start, such as
// B_reinstalace, are absent.
const TabOrderCase kTabOrderCases[] = {
    {"Tab_Uvod",
     {"B_Instal", "B_IstalaceKlienta", "B_SQLExpress", "BMSInstall", "B_ZalozNoveDemo", "B_ZalozDemo", "Button5"}},
    {"Tab_Vyber", {"dxListBox", "B_Uprava", "B_JenTabulky", "B_InstalSluzby", "B_Konec"}},
    {"Tab_Uzivatele", {"DBG_WHO2", "BitBtn2", "BitBtn1", "Button3", "B_UzivPokracovat", "Button2"}},
    {"Tab_Krok1", {"dx_seznam", "RG_Hlaseni_0", "B_zpet"}},
    {"Tab_UvodzZuna", {"cxButton1", "B_SeznamUzivatelu", "cxButton4", "cxButton2"}},
    {"Tab_HelpSQL2008", {"Memo_HelpSQL2008", "Button4"}},
    {"Tab_Progress", {"LB_SeznamSouboru"}},
};

std::string tabOrderName(const testing::TestParamInfo<TabOrderCase> &info)
{
    return info.param.page;
}

INSTANTIATE_TEST_SUITE_P(Pages, TabOrderTest, testing::ValuesIn(kTabOrderCases), tabOrderName);

// The hidden controls already have their place in the chain and are merely skipped. Once shown,
// B_ZmenaLevel comes before the panel and B_reinstalace between the radio button and B_zpet,
// without the order being set again.
TEST_F(MainWindowFixture, HiddenControlsJoinTheChainInTheirPlaceWhenShown)
{
    TFrm_srvMain &w = create();
    w.B_ZmenaLevel->show();
    w.showPage(QStringLiteral("Tab_Krok1"));
    w.B_reinstalace->show();
    std::vector<std::string> expected = {"B_ZmenaLevel"};
    expected.insert(expected.end(), kPanel.begin(), kPanel.end());
    for (const char *name : {"dx_seznam", "RG_Hlaseni_0", "B_reinstalace", "B_zpet"})
        expected.push_back(name);
    EXPECT_EQ(test::tabWalk(w, *w.B_ZmenaLevel), expected);
}

TEST_F(MainWindowFixture, StartPageFocusesReinstalace)
{
    TFrm_srvMain &w = create();
    w.show();
    w.activateWindow();
    // focusWidget needs an active window, so the activation has to be handled before the first
    // check.
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), w.B_Instal);
    // Changing the page moves the focus to that page's first tab stop, the same control that
    // begins its list in kTabOrderCases.
    w.showPage(QStringLiteral("Tab_Vyber"));
    EXPECT_EQ(QApplication::focusWidget(), w.dxListBox);
    w.showPage(QStringLiteral("Tab_Uvod"));
    EXPECT_EQ(QApplication::focusWidget(), w.B_Instal);
}

// A long program folder is elided in the labels (whole in the tooltip); the window keeps
// its size.
TEST_F(MainWindowFixture, LongProgramFolderKeepsTheWindowsSize)
{
    std::filesystem::path deep = folder.path();
    for (int i = 0; i < 4; ++i)
        deep /= "Velmi dlouhá složka instalačního programu ZUNA pro účtárnu";
    // The folder has to exist because the start makes it the current one.
    std::filesystem::create_directories(deep);
    programFolder = deep.string();
    TFrm_srvMain &w = create();
    // The size is taken before the page with the labels is shown, so growth caused by the long
    // path would be noticed.
    const QSize placed = w.size();
    w.showPage(QStringLiteral("Tab_Krok1"));
    w.show();
    QApplication::processEvents();
    EXPECT_EQ(w.size(), placed);
    for (ElidedLabel *path : {w.L_Log, w.L_logx}) {
        // text keeps the full path and shownText holds what fits, so code reading the label still
        // gets the whole folder.
        EXPECT_EQ(path->text().toStdString(), deep.string());
        EXPECT_EQ(path->toolTip().toStdString(), deep.string());
        EXPECT_NE(path->shownText(), path->text()); // elided
        EXPECT_TRUE(path->shownText().contains(QString::fromUtf8("…")));
    }
}

TEST_F(MainWindowFixture, ServiceFolderHasThePanelsWidth)
{
    TFrm_srvMain &w = create();
    w.show();
    QApplication::processEvents();
    w.resize(1008, 661); // the designed size, whatever the test screen
    QApplication::processEvents();
    const int room = w.Group_Sluzba->contentsRect().width();
    // The field may be up to 20 pixels narrower than the inside of the group, which leaves room
    // for the layout's margins.
    EXPECT_GE(w.E_CestaSluzba->width(), room - 20);
    // A typical service folder shows whole.
    const QString typical = QStringLiteral("C:\\KORVEN\\ZUNASLUZBA_zIvuz_Firma\\");
    // The text is measured in the field's own font and must fit with 12 pixels taken off the
    // width.
    EXPECT_LT(w.E_CestaSluzba->fontMetrics().horizontalAdvance(typical), w.E_CestaSluzba->width() - 12);
    w.E_CestaSluzba->setText(QStringLiteral("C:\\KORVEN\\ZUNASLUZBA_zIvuz_Firma\\"));
    // The tooltip has to follow the text when it changes, so a longer folder can still be read
    // whole.
    EXPECT_EQ(w.E_CestaSluzba->toolTip(), w.E_CestaSluzba->text());
}

// An unattended start whose step is not built yet says so in the default log.
TEST_F(MainWindowFixture, MissingStepOfTheDeferredStartIsLoggedByDefault)
{
    // Set before create, since otherwise the fixture would fill both steps with recording hooks
    // and they would no longer be missing.
    recordDeferredStart = false;
    // No settings file is written, so the lines found below appear at the default log level. Both
    // steps are reported, which shows that the first missing one does not stop the second.
    TFrm_srvMain &w = create({"/AUTO", "heslo", "zIvuz_A"});
    w.FormActivate();
    QApplication::processEvents();
    const std::string log = runLog();
    EXPECT_NE(log.find("]TFrm_srvMain.B_InstalClick: tato funkce zatím není k dispozici "), std::string::npos);
    EXPECT_NE(log.find("]TFrm_srvMain.B_UpravaClick: tato funkce zatím není k dispozici "), std::string::npos);
    EXPECT_EQ(log.find("]TFrm_srvMain.Je64Bit: tato funkce"), std::string::npos); // probes stay at "9"
}

} // namespace
} // namespace zuna
