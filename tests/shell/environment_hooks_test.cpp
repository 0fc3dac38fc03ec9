// The system panel and the start page's installers on the window: the Windows lines where
// the parts apply, and where they do not (Linux) the lines hidden, the system named and
// the installers shown disabled with their reason.
#include "shell/environment_hooks.h"

#include "tests/environment/environment_fakes.h"
#include "tests/shell/main_window_fixture.h"
#include "ui/zuna_skin.h"

#include <QLabel>
#include <QPushButton>
#include <QSysInfo>

namespace zuna {
namespace {

class EnvironmentHooksTest : public MainWindowFixture {
  protected:
    TFrm_srvMain &createOn(bool windowsParts)
    {
        auto probe = std::make_unique<test::FakeProbe>();
        probe->facts.platformId = kPlatformNt;
        probe->facts.major = 10;
        probe->versions["C:\\Windows\\system32\\MSIEXEC.exe"] = "3.1.4000.2435";
        probe->driverList = std::vector<std::string>{"FreeTDS", "ODBC Driver 18 for SQL Server"};
        EnvironmentParts parts;
        parts.probe = std::move(probe);
        parts.windowsParts = windowsParts;
        addEnvironmentHooks(hooks, std::move(parts));
        return create();
    }

    static std::vector<QPushButton *> installers(TFrm_srvMain &w)
    {
        return {w.B_SQLExpress, w.BMSInstall, w.B_IstalaceKlienta, w.Button4};
    }
};

TEST_F(EnvironmentHooksTest, WindowsShowsThePrerequisiteLinesAndOffersTheInstallers)
{
    TFrm_srvMain &w = createOn(true);
    EXPECT_FALSE(w.L_MSI->isHidden());
    EXPECT_EQ(w.L_MSI->text().toStdString(), "MSI version 3.1.4000.2435 - Není instalována verze 4.5");
    EXPECT_EQ(w.L_MSI->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_EQ(w.L_PowerShell->text().toStdString(), "Windows powerShell 1.0 - Není instalován");
    for (QPushButton *button : installers(w))
        EXPECT_TRUE(button->isEnabled()) << button->objectName().toStdString();
    EXPECT_TRUE(w.L_JenWindows->isHidden());
}

TEST_F(EnvironmentHooksTest, OtherPlatformNamesItsSystemAndShowsTheInstallersDisabledWithTheReason)
{
    TFrm_srvMain &w = createOn(false);
    for (QLabel *line : {w.L_MSI, w.L_PowerShell, w.L_Framework, w.L_Framework1})
        EXPECT_TRUE(line->isHidden()) << line->objectName().toStdString();
    EXPECT_FALSE(w.L_WinOS->text().isEmpty());
    EXPECT_EQ(w.L_WinOS->text(), QSysInfo::prettyProductName());
    EXPECT_FALSE(w.state().FWin8);

    const QString reason = QString::fromUtf8(kWindowsOnlyReason);
    EXPECT_FALSE(w.L_JenWindows->isHidden());
    EXPECT_EQ(w.L_JenWindows->text(), reason);
    EXPECT_FALSE(w.Panel_OS->isHidden()); // the system's name stays in view
    w.DisableAllButtons();
    w.EnableAllButtons(); // as after an installation: the installers stay off
    for (QPushButton *button : installers(w)) {
        EXPECT_FALSE(button->isHidden()) << button->objectName().toStdString();
        EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
        EXPECT_EQ(button->toolTip(), reason);
    }
    for (QPushButton *button : {w.B_Instal, w.B_ZalozNoveDemo, w.B_ZalozDemo})
        EXPECT_TRUE(button->isEnabled()) << button->objectName().toStdString();
}

// "Změny v nové verzi ZUNA" without its page's address says so in the window.
TEST_F(EnvironmentHooksTest, ChangesPageWithoutItsAddressSaysWhy)
{
    TFrm_srvMain &w = createOn(false);
    messages.clear();
    w.cxButton4->click();
    EXPECT_EQ(messages, std::vector<std::string>{"Změny v nové verzi nelze zobrazit: v souboru setupzuna.local.ini "
                                                 "není nastavena adresa [DOWNLOAD] ChangesPageUrl"});
}

} // namespace
} // namespace zuna
