// The group "Služba": the controls write the selected record, the button hands the work to
// the service installer tool.
#include "shell/service_group.h"

#include "tests/shell/main_window_fixture.h"

#include "services/service_handover.h"
#include "shell/launch_run_parts.h"
#include "shell/launch_window.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

namespace zuna {
namespace {

namespace fs = std::filesystem;

// The hooks have to be added before create(), because the window is built with them; open()
// therefore does both in that order.
class ServiceGroupTest : public MainWindowFixture {
  protected:
    TFrm_srvMain &open()
    {
        addServiceGroupHooks(hooks);
        TFrm_srvMain &w = create();
        SetupState &st = w.state();
        st.FServer = "srv";
        st.FJmeno = "sa";
        st.FPassword = "tajne heslo";
        // The tests rely on the difference in the fifth field: zIvuz_A has no installed service
        // (false), zIvuz_B has one (true). The list items below are added in the same order, so
        // row 0 is record 0.
        st.FSeznamDBZuna = {{"zIvuz_A", true, true, "/srv/Zuna A/", false, "ZUNASluzba_zIvuz_A", ""},
                            {"zIvuz_B", true, true, "/srv/B/", true, "ZUNASluzba_zIvuz_B", "SRV"}};
        w.addDatabaseItem(w.dxListBox, "zIvuz_A");
        w.addDatabaseItem(w.dxListBox, "zIvuz_B");
        w.dxListBox->setCurrentRow(0);
        return w;
    }
    // A stand-in tool beside the program that records its arguments.
    void standInTool(const TFrm_srvMain &w, int exitCode)
    {
        const std::string tool = services::toolProgramPath(const_cast<TFrm_srvMain &>(w).context());
        // The script answers /PROTOKOL and exits before it writes args.txt, so that query leaves
        // no trace in the recorded arguments. Otherwise it writes one argument per line, prints a
        // message, reads its standard input to the end and exits with the given code.
        test::writeFile(tool, "#!/bin/sh\n"
                              "[ \"$1\" = /PROTOKOL ] && { echo 'ZunaSluzbaInstal protokol 2'; exit 0; }\n"
                              "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/args.txt\"\n"
                              "echo 'Nelze spustit službu'\ncat >/dev/null\nexit " + std::to_string(exitCode) + "\n");
        fs::permissions(tool, fs::perms::owner_all);
    }
};

TEST_F(ServiceGroupTest, ControlsWriteTheSelectedRecordUnlessTheWindowFillsThem)
{
    TFrm_srvMain &w = open();
    // The check box signals only a change of state, so it is ticked first to make sure that
    // unticking it does something.
    w.Ch_InstalSluzba->setChecked(true);
    w.Ch_InstalSluzba->setChecked(false);
    EXPECT_FALSE(w.state().FSeznamDBZuna[0].InstalSluzba);
    w.E_CestaSluzba->setText(QString::fromUtf8("/srv/Nová složka"));
    EXPECT_EQ(w.state().FSeznamDBZuna[0].CestaSluzba, "/srv/Nová složka");
    // While FJeVyber is set the window is filling the controls itself, and their changes must not
    // be written back to the record.
    w.state().FJeVyber = true;
    w.E_CestaSluzba->setText("/jinam");
    w.Ch_InstalSluzba->setChecked(true);
    EXPECT_EQ(w.state().FSeznamDBZuna[0].CestaSluzba, "/srv/Nová složka");
    EXPECT_FALSE(w.state().FSeznamDBZuna[0].InstalSluzba);
    EXPECT_TRUE(w.state().FSeznamDBZuna[1].InstalSluzba);
}

TEST_F(ServiceGroupTest, ButtonInstallsTheSelectedDatabasesServiceThroughTheTool)
{
    TFrm_srvMain &w = open();
    standInTool(w, 0);
    // click() does nothing on a disabled button.
    w.B_InstalSluzby->setEnabled(true);
    w.B_InstalSluzby->click();
    EXPECT_EQ(w.state().FRei_databaze, "zIvuz_A");
    // The folder arrives as one argument despite its space and without its final slash. The
    // password is not among the arguments; a dash stands in its place.
    EXPECT_EQ(test::readFile(folder.path() / "args.txt"), "/I\nzIvuz_A\nsrv\nsa\n-\n/srv/Zuna A\n");
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), " Instalace dokončena ");
}

TEST_F(ServiceGroupTest, ButtonRemovesAnInstalledServiceAndReportsAFailedTool)
{
    TFrm_srvMain &w = open();
    // From the list step on the run is silent; the button's outcome is still shown.
    w.state().TichyRezim = true;
    standInTool(w, 1);
    w.dxListBox->setCurrentRow(1);
    w.B_InstalSluzby->setEnabled(true);
    w.B_InstalSluzby->click();
    // Removal needs only the switch and the database name.
    EXPECT_EQ(test::readFile(folder.path() / "args.txt"), "/U\nzIvuz_B\n");
    ASSERT_FALSE(messages.empty());
    // rfind with position 0 can match only at the start, so this tests a prefix; the tool's own
    // output has to follow somewhere after it.
    EXPECT_EQ(messages.back().rfind("Program ZunaSluzbaInstal skončil chybou (kód 1)", 0), 0u);
    EXPECT_NE(messages.back().find("Nelze spustit službu"), std::string::npos) << messages.back();
}

TEST_F(ServiceGroupTest, FolderButtonIsLockedWithTheFolderOfAnInstalledService)
{
    addLaunchHooks(hooks, launchRunParts());
    TFrm_srvMain &w = open();
    w.state().FVerze = 9;
    // Changing the row is what updates the controls, so the test moves to the installed record and
    // back to see both states.
    w.dxListBox->setCurrentRow(1); // installed: the folder is locked
    EXPECT_FALSE(w.E_CestaSluzba->isEnabled());
    EXPECT_FALSE(w.B_CestaSluzba->isEnabled());
    w.dxListBox->setCurrentRow(0);
    EXPECT_TRUE(w.E_CestaSluzba->isEnabled());
    EXPECT_TRUE(w.B_CestaSluzba->isEnabled());
}

} // namespace
} // namespace zuna
