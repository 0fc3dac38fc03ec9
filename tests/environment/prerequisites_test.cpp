// The prerequisite flows with a scripted machine and a recording process runner.
#include "environment/prerequisites.h"

#include "environment/system_inspection.h"
#include "tests/environment/environment_fakes.h"
#include "tests/support/test_context.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace zuna {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::Field;

// Runs the three prerequisite checks against a scripted machine and looks at what they start and
// say. The table tests cover the choice of package from the system alone. PrerequisitesTest puts
// real files into a temporary folder, because the flows look for their package on disk, while
// RecordingRunner stores the call and starts nothing. A successful installation therefore has to
// be played by onRun, which changes the probe between the first check and the second.
struct ColumnCase {
    const char *name;
    bool os64;
    OsVersionFacts facts;
    const char *msiPackage;
    const char *powerShellPackage;
};

// A 64-bit system takes the vista_x64 folder even with version 6.1. On 32 bits the version
// decides: 6.0 takes vista_x86 for workstation and server alike, while 6.1 falls to the XP_x86
// folder together with 5.1.
const ColumnCase kColumnCases[] = {
    {"Bits64", true, test::ntFacts(6, 1, true), "vista_x64/Windows6.0-KB942288-v2-x64.msu",
     "vista_x64/Windows6.0-KB928439-x64.msu"},
    {"Vista32", false, test::ntFacts(6, 0, true, Architecture::X86), "vista_x86/Windows6.0-KB942288-v2-x86.msu",
     "vista_x86/Windows6.0-KB928439-x86.msu"},
    {"Server2008_32", false, test::ntFacts(6, 0, false, Architecture::X86), "vista_x86/Windows6.0-KB942288-v2-x86.msu",
     "vista_x86/Windows6.0-KB928439-x86.msu"},
    {"Win7_32TakesXp", false, test::ntFacts(6, 1, true, Architecture::X86), "XP_x86/WindowsXP-KB942288-v3-x86.exe",
     "XP_x86/WindowsXP-KB926139-v2-x86-ENU.exe"},
    {"Xp", false, test::ntFacts(5, 1, true, Architecture::X86), "XP_x86/WindowsXP-KB942288-v3-x86.exe",
     "XP_x86/WindowsXP-KB926139-v2-x86-ENU.exe"},
};

class PackageColumnTest : public testing::TestWithParam<ColumnCase> {};

TEST_P(PackageColumnTest, ChoosesThePackage)
{
    // One column serves both lookups, so the two packages of a system come from the same folder.
    const ColumnCase &c = GetParam();
    const PackageColumn column = packageColumn(c.os64, c.facts);
    const PackageFile msi = prerequisitePackage(Prerequisite::WindowsInstaller, column);
    const PackageFile ps = prerequisitePackage(Prerequisite::PowerShell, column);
    EXPECT_EQ(msi.folder + "/" + msi.file, c.msiPackage);
    EXPECT_EQ(ps.folder + "/" + ps.file, c.powerShellPackage);
}

// The row names become part of the test names, so they must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Systems, PackageColumnTest, testing::ValuesIn(kColumnCases),
                         [](const auto &info) { return std::string(info.param.name); });

class PrerequisitesTest : public testing::Test {
  protected:
    PrerequisitesTest()
    {
        // The starting machine lacks all three prerequisites: its installer version 3.1 is below
        // the required 4.5, and the probe has no registry keys. A test adds what it wants to be
        // present.
        probe.facts = test::ntFacts(6, 1, true, Architecture::X64, 1);
        probe.versions[msiExec] = "3.1.4000.2435";
    }

    PrerequisiteKit kit() { return {t.ctx, inspection, runner}; }
    std::string programFile(const std::string &relative)
    {
        const fs::path path = t.dir.path() / relative;
        // The package may lie in a subfolder, which has to exist before the file can be written.
        // The content does not matter, as the recording runner never executes it.
        fs::create_directories(path.parent_path());
        test::writeFile(path, "package");
        return path.string();
    }
    std::vector<std::string> messages() const
    {
        std::vector<std::string> texts;
        for (const MessageRequest &request : t.ui.messages)
            texts.push_back(request.text);
        return texts;
    }

    // The fake finds versions by the exact text of the path and answers an empty string for any
    // other, so this has to match the path the inspection builds, letter case included.
    const std::string msiExec = "C:\\Windows\\system32\\MSIEXEC.exe";
    test::TestContext t;
    test::FakeProbe probe;
    test::RecordingRunner runner;
    SystemInspection inspection{t.ctx, probe};
};

TEST_F(PrerequisitesTest, WindowsEightInstallsNothing)
{
    // The old installer and the missing keys of the fixture would otherwise call for packages, so
    // the empty lists show that this flag alone ends all three checks.
    t.ctx.state.FWin8 = true;
    EXPECT_TRUE(checkMSIVersion(kit()));
    EXPECT_TRUE(installNetFrameWork(kit()));
    EXPECT_TRUE(installPowerShell(kit()));
    EXPECT_TRUE(runner.calls.empty());
    EXPECT_TRUE(t.ui.messages.empty());
}

TEST_F(PrerequisitesTest, PresentPrerequisitesPassSilently)
{
    probe.versions[msiExec] = "4.5.6001.22159";
    // The fake answers a registry string only when its key is listed as well, so the framework
    // needs both this entry and the version below.
    probe.keys = {kPowerShellKey, kNetFramework35Key};
    probe.strings[std::string(kNetFramework35Key) + "|version"] = "3.5.30729.01";
    EXPECT_TRUE(checkMSIVersion(kit()));
    EXPECT_TRUE(installNetFrameWork(kit()));
    EXPECT_TRUE(installPowerShell(kit()));
    EXPECT_TRUE(runner.calls.empty());
}

TEST_F(PrerequisitesTest, MsiPackageRunsThroughWusaInItsFolderAndIsCheckedAgain)
{
    const std::string package = programFile("vista_x64/Windows6.0-KB942288-v2-x64.msu");
    // Stands for the update doing its work: the version rises while the package runs, so the check
    // made afterwards finds 4.5 and passes.
    runner.onRun = [&](const ProcessCall &) { probe.versions[msiExec] = "4.5.6001.22159"; };

    EXPECT_TRUE(checkMSIVersion(kit()));

    ASSERT_EQ(runner.calls.size(), 1u);
    // An .msu file is not a program, so the whole command, Wusa.exe included, stands in the
    // command line and the program stays empty.
    EXPECT_EQ(runner.calls[0].call.program, "");
    EXPECT_EQ(runner.calls[0].call.commandLine, "Wusa.exe " + package);
    EXPECT_EQ(runner.calls[0].call.workingFolder, (t.dir.path() / "vista_x64").string());
    EXPECT_THAT(messages(), ElementsAre("Spouštím instalaci windows instaleru.SQL2017 požaduje verzi 4.5 "
                                        "nainstalovaná je verze 3.1.4000.2435"));
}

TEST_F(PrerequisitesTest, MsiStillOldAfterItsPackageFails)
{
    // The package is there and the runner answers 0, yet the version stays at 3.1. The result
    // follows the version found afterwards and not the exit code.
    programFile("vista_x64/Windows6.0-KB942288-v2-x64.msu");
    EXPECT_FALSE(checkMSIVersion(kit()));
    EXPECT_EQ(messages().back(), "Instalace microsoft installer se nezdarila.Instalace přerušena");
}

TEST_F(PrerequisitesTest, MissingPackagesStopWithTheirMessages)
{
    EXPECT_FALSE(checkMSIVersion(kit()));
    // The path in the message is the full one for packages from a folder, but the bare file name
    // for the framework setup below.
    EXPECT_EQ(messages().back(), "Nenalezen soubor " + (t.dir.path() / "vista_x64/Windows6.0-KB942288-v2-x64.msu").string() +
                                     ".Instalace přerušena");
    EXPECT_FALSE(installNetFrameWork(kit()));
    EXPECT_EQ(messages().back(), "Nenalezen soubor dotnetfx35.exe.Instalace přerušena");
    EXPECT_FALSE(installPowerShell(kit()));
    EXPECT_EQ(messages().back(), "Nenalezen soubor " + (t.dir.path() / "vista_x64/Windows6.0-KB928439-x64.msu").string() +
                                     ".Instalace přerušena");
    EXPECT_TRUE(runner.calls.empty());
    // Three failed calls leave three default cursors and no other kind, so a stop at a missing
    // package puts the cursor back.
    EXPECT_EQ(t.ui.cursors, std::vector<CursorKind>(3, CursorKind::Default));
}

TEST_F(PrerequisitesTest, XpPowerShellPackageRunsDirectlyAndItsMessageHasABlank)
{
    // The move to 32 bits selects the XP_x86 package, an .exe. Its message has a blank before the
    // last sentence, unlike the one for the .msu package above.
    probe.facts = test::ntFacts(6, 1, true, Architecture::X86);
    EXPECT_FALSE(installPowerShell(kit()));
    EXPECT_EQ(messages().back(), "Nenalezen soubor " +
                                     (t.dir.path() / "XP_x86/WindowsXP-KB926139-v2-x86-ENU.exe").string() +
                                     ". Instalace přerušena");

    const std::string package = programFile("XP_x86/WindowsXP-KB926139-v2-x86-ENU.exe");
    EXPECT_TRUE(installPowerShell(kit())); // not tested again
    ASSERT_EQ(runner.calls.size(), 1u);
    // An .exe is started directly, so the path is given both as the program and as the command
    // line, and no working folder is set.
    EXPECT_EQ(runner.calls[0].call.program, package);
    EXPECT_EQ(runner.calls[0].call.commandLine, package);
    EXPECT_EQ(runner.calls[0].call.workingFolder, "");
}

TEST_F(PrerequisitesTest, FrameworkRunsItsOwnSetupAndIsCheckedAgain)
{
    const std::string setup = programFile("dotnetfx35.exe");
    // The first run has no hook, so the setup starts but the registry stays empty and the check
    // afterwards fails. The second run adds the key and version from the hook and passes.
    EXPECT_FALSE(installNetFrameWork(kit()));
    EXPECT_EQ(messages().back(), "Instalace .netframework 3.51 SP1 se nezdarila.Instalace přerušena");

    runner.onRun = [&](const ProcessCall &) {
        probe.keys.insert(kNetFramework35Key);
        probe.strings[std::string(kNetFramework35Key) + "|version"] = "3.5.30729.01";
    };
    EXPECT_TRUE(installNetFrameWork(kit()));
    // Covers both runs: the failed one must have started the same setup as the successful one.
    EXPECT_THAT(runner.calls, testing::Each(Field(&test::RecordingRunner::Call::call,
                                                  Field(&ProcessCall::program, setup))));
    EXPECT_EQ(runner.calls.back().call.workingFolder, t.dir.path().string());
}

} // namespace
} // namespace zuna
