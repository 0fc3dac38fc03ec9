// The server, Management Studio and client installers with stand-in setup programs on the
// real process runner, polled from the test's UI thread.
#include "environment/server_installers.h"

#include "environment/system_inspection.h"
#include "tests/environment/environment_fakes.h"
#include "tests/support/test_context.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace zuna {
namespace {

namespace fs = std::filesystem;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// Drives the installer buttons from start to finish with shell scripts in place of the setup
// programs. Instal2008 and BMSInstallClick take the kit, whose SystemProcessRunner really starts
// the script, while page and t.ui record what the user would see. A script leaves its folder and
// arguments in ran.txt, so the file proves how it was started, and its absence that it was not.
// The current folder belongs to the whole process and is the temporary one during a test, because
// the setup folders are looked up there.
class ServerInstallersTest : public testing::Test {
  protected:
    ServerInstallersTest()
    {
        t.ctx.state.FWin8 = true; // the prerequisites pass at once
        t.ctx.state.FTemp2 = (t.dir.path() / "KORVEN" / "TEMP").string();
        fs::create_directories(t.ctx.state.FTemp2);
        // The password holds quotes, braces, a semicolon and a letter outside ASCII, so a test
        // that finds it unchanged in the state shows that reading the settings keeps such
        // characters.
        test::writeFile(t.ctx.state.localSettingsPath, "[SERVER]\r\nSqlExpressPassword=Heslo;'\"}{ž\r\n");
        fs::current_path(t.dir.path());
    }
    // Runs before t is destroyed, so the process no longer stands in the temporary folder at that
    // point.
    ~ServerInstallersTest() override { fs::current_path(fs::temp_directory_path()); }

    // A setup program that records its folder and arguments and exits with the code.
    void standIn(const std::string &folder, const std::string &program, int exitCode)
    {
        const fs::path path = t.dir.path() / folder / program;
        fs::create_directories(path.parent_path());
        // The folder comes first and then one argument per line. A program started without
        // arguments leaves a single line.
        test::writeFile(path, "#!/bin/sh\nprintf '%s\\n' \"$PWD\" \"$@\" > '" + t.dir.file("ran.txt") + "'\nexit " +
                                  std::to_string(exitCode) + "\n");
        // A newly written file is not executable, and without this the runner could not start it.
        fs::permissions(path, fs::perms::owner_all);
    }
    // A pause of one millisecond between polls keeps the tests short, since they wait for real
    // processes.
    InstallerKit kit() { return {t.ctx, inspection, runner, page, std::chrono::milliseconds(1)}; }
    std::vector<std::string> messages() const
    {
        std::vector<std::string> texts;
        for (const MessageRequest &request : t.ui.messages)
            texts.push_back(request.text);
        return texts;
    }

    test::TestContext t;
    test::FakeProbe probe;
    SystemInspection inspection{t.ctx, probe};
    SystemProcessRunner runner;
    test::RecordingPage page;
};

TEST_F(ServerInstallersTest, SuccessfulServerSetupPreparesOneSilentSignIn)
{
    standIn("SQLEXPRWT_x64_ENU", "Setup.exe", 0);
    SetupState &st = t.ctx.state;
    // The three automatic start flags are cleared here and checked again at the end: the sign-in
    // is prepared through signInOnce alone and must not switch one of them on.
    st.FAutoStart = false;
    st.FZunaStart = false;
    st.FSluzbaStart = false;

    Instal2008(kit());

    // The configuration file is given without a folder, so the setup can find it only because its
    // own folder is the working folder.
    EXPECT_EQ(test::readFile(t.dir.file("ran.txt")),
              (t.dir.path() / "SQLEXPRWT_x64_ENU").string() + "\n/ConfigurationFile=ConfigurationFile.INI\n");
    const auto &slot = page.slots[InstallSlot::SqlExpress];
    EXPECT_FALSE(slot.buttonVisible);
    EXPECT_EQ(slot.text, "Instalace SQL serveru 2017 express dokončena");
    EXPECT_EQ(slot.position, 100);
    EXPECT_TRUE(page.buttonsEnabled);
    // The slot keeps its last text, so the one shown during the installation can be found only
    // among the events.
    EXPECT_THAT(page.events, Contains("text Instalace SQL serveru 2017 express"));
    EXPECT_THAT(t.ui.pages, ElementsAre("Tab_Uvod"));
    EXPECT_THAT(messages(), ElementsAre("Název sql serveru \".\\korven\", uživatel \"sa\""));

    EXPECT_EQ(st.FServer, ".\\korven");
    EXPECT_EQ(st.FJmeno, "SA");
    EXPECT_EQ(st.FUser, "SA");
    EXPECT_EQ(st.FPassword, "Heslo;'\"}{ž");
    EXPECT_EQ(st.FNAZEVINSTAL, "ZIVUZ_INSTALC");
    EXPECT_TRUE(st.signInOnce);
    EXPECT_FALSE(st.FAutoStart);
    EXPECT_FALSE(st.FZunaStart);
    EXPECT_FALSE(st.FSluzbaStart);
    // The beginning of the password is enough for the search, so a shortened or escaped form in
    // the log would be caught too.
    EXPECT_THAT(t.runLog(), testing::Not(HasSubstr("Heslo")));
}

TEST(SetupExitCodeTest, SuccessAndRestartRequiredPass)
{
    EXPECT_TRUE(setupSucceeded(0));
    EXPECT_TRUE(setupSucceeded(3010));
    // The two passing codes are matched exactly: 3011, right next to 3010, counts as a failure, as
    // does a negative code.
    for (int code : {1, 5, 194, -1, 1603, 3011, 259})
        EXPECT_FALSE(setupSucceeded(code)) << code;
}

TEST_F(ServerInstallersTest, SetupThatFailsIsReportedWithItsCodeAndNothingIsPrepared)
{
    standIn("SQLEXPRWT_x64_ENU", "Setup.exe", 5);

    Instal2008(kit());

    // One message carries both the product and the code. The button returns so that the user can
    // try again, and the server name stays empty because the sign-in is prepared only after
    // success.
    EXPECT_THAT(messages(), ElementsAre("Instalace SQL serveru 2017 express se nezdařila. Instalační program skončil "
                                        "s kódem 5"));
    EXPECT_EQ(t.ui.messages[0].type, MsgDlgType::Error);
    const auto &slot = page.slots[InstallSlot::SqlExpress];
    EXPECT_TRUE(slot.buttonVisible);
    EXPECT_TRUE(page.buttonsEnabled);
    EXPECT_FALSE(t.ctx.state.signInOnce);
    EXPECT_EQ(t.ctx.state.FServer, "");
    EXPECT_THAT(t.ui.pages, IsEmpty());
}

TEST_F(ServerInstallersTest, SetupThatCannotStartShowsItsDialogWhileTheWindowIsPolled)
{
    Instal2008(kit()); // no setup program at all

    // Exactly one message: the dialog about the process is not followed by a second one about the
    // failed installation.
    ASSERT_EQ(t.ui.messages.size(), 1u);
    EXPECT_THAT(t.ui.messages[0].text, HasSubstr("Nelze vytvořit proces ( "));
    // The dialog is raised on the worker thread while the UI thread waits for it. If the waiting
    // loop did not serve such requests, the two would block each other.
    EXPECT_GE(t.ui.handedOff.load(), 1); // the worker's dialog came through the polling loop
    EXPECT_TRUE(page.slots[InstallSlot::SqlExpress].buttonVisible);
    EXPECT_FALSE(t.ctx.state.signInOnce);
}

TEST_F(ServerInstallersTest, SecondRunLogsTheExistingFolderAndCarriesOn)
{
    standIn("SQLEXPRWT_x64_ENU", "Setup.exe", 0);
    // The first run creates the SQLEXPRESS folder, so the second one finds it in the way.
    Instal2008(kit());
    EXPECT_TRUE(fs::is_directory(fs::path(t.ctx.state.FTemp2) / "SQLEXPRESS"));
    Instal2008(kit());

    std::vector<std::string> errors;
    for (const std::string &line : t.runLogTexts()) {
        if (line.starts_with("TFrm_srvMain.Instal2008 Err: "))
            errors.push_back(line);
    }
    // The count covers both runs, so one line means that the first run logged no such error. The
    // final text shows that the second run did not stop there.
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(page.slots[InstallSlot::SqlExpress].text, "Instalace SQL serveru 2017 express dokončena");
}

TEST_F(ServerInstallersTest, MissingPasswordLeavesTheSignInToTheDialog)
{
    test::writeFile(t.ctx.state.localSettingsPath, "");
    standIn("SQLEXPRWT_x64_ENU", "Setup.exe", 0);
    // A password from an earlier sign-in has to survive. Only the server name moves to the new
    // instance, and signInOnce stays false because a silent sign-in would have no password to use.
    t.ctx.state.FPassword = "předchozí";

    Instal2008(kit());

    EXPECT_FALSE(t.ctx.state.signInOnce);
    EXPECT_EQ(t.ctx.state.FPassword, "předchozí");
    EXPECT_EQ(t.ctx.state.FServer, ".\\korven");
    EXPECT_THAT(t.runLogTexts(),
                Contains("Nastavení [SERVER] SqlExpressPassword chybí: přihlášení k nové instanci se zadá v dialogu"));
}

TEST_F(ServerInstallersTest, FailedPrerequisiteGivesTheButtonBack)
{
    // The probe knows no version for the installer file and answers an empty string, so the
    // prerequisite check asks for a package, finds none and fails before the setup is started.
    t.ctx.state.FWin8 = false; // Windows Installer unknown, no package shipped
    standIn("SQLEXPRWT_x64_ENU", "Setup.exe", 0);

    Instal2008(kit());

    EXPECT_FALSE(fs::exists(t.dir.file("ran.txt")));
    EXPECT_TRUE(page.slots[InstallSlot::SqlExpress].buttonVisible);
    EXPECT_TRUE(page.buttonsEnabled);
    // The exact order matters: the page is locked before the check and released after it. No text
    // event appears, since the installation never began.
    EXPECT_THAT(page.events, ElementsAre("disable", "hide button", "enable", "show button"));
}

TEST_F(ServerInstallersTest, ManagementStudioFinishesWithoutSignIn)
{
    standIn("ManagementStudio", "SSMS-Setup-ENU.exe", 0);

    BMSInstallClick(kit());

    // The two switches arrive as separate arguments, so they stand on separate lines.
    EXPECT_EQ(test::readFile(t.dir.file("ran.txt")), (t.dir.path() / "ManagementStudio").string() + "\n/s\n/w\n");
    const auto &slot = page.slots[InstallSlot::ManagementStudio];
    EXPECT_FALSE(slot.buttonVisible);
    EXPECT_EQ(slot.text, "Instalace Management Studia 2017 dokončena");
    EXPECT_EQ(slot.position, 100);
    EXPECT_TRUE(page.buttonsEnabled);
    // Unlike the server, Management Studio brings no new instance, so there is no server name to
    // announce and no sign-in to prepare.
    EXPECT_THAT(t.ui.messages, IsEmpty());
    EXPECT_FALSE(t.ctx.state.signInOnce);
}

TEST_F(ServerInstallersTest, ClientInstallerRunsFromTheCurrentFolder)
{
    // Nothing has been put in the folder yet, so the first call ends with the message. The program
    // is added only then.
    B_IstalaceKlientaClick(t.ctx, runner);
    EXPECT_THAT(messages(), ElementsAre("Nenalezen soubor INSTDISK.EXE.Instalace přerušena"));

    standIn(".", "INSTDISK.EXE", 0);
    B_IstalaceKlientaClick(t.ctx, runner);
    EXPECT_EQ(test::readFile(t.dir.file("ran.txt")), t.dir.path().string() + "\n");
    // Still the message from the first call; the successful second one adds none.
    EXPECT_EQ(t.ui.messages.size(), 1u);
}

TEST_F(ServerInstallersTest, ChangesPageComesFromItsSetting)
{
    // The fixture's settings have no [DOWNLOAD] section, so there is no page to show. The second
    // call sees the rewritten file, so the setting is not kept from the first.
    EXPECT_EQ(cxButton4Click(t.ctx), std::nullopt);
    test::writeFile(t.ctx.state.localSettingsPath, "[DOWNLOAD]\r\nChangesPageUrl=http://web.example/help/zmeny.htm\r\n");
    EXPECT_EQ(cxButton4Click(t.ctx), "http://web.example/help/zmeny.htm");
}

} // namespace
} // namespace zuna
