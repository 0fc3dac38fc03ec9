// The system panel's probes: label texts and colours from scripted platform answers.
#include "environment/system_inspection.h"

#include "tests/environment/environment_fakes.h"
#include "tests/support/test_context.h"

#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zuna {
namespace {

using testing::Contains;
using testing::HasSubstr;

// Checks what SystemInspection returns and shows on its panel when the platform's answers are
// scripted. A test fills the shared fake probe (file versions by path, registry keys, strings
// under "key|value name", system facts), calls a probe method and reads the labels it left behind.
// Order matters where one step prepares another: showWindowsVersion sets the FWin8 state that
// PowerShell and netframework351SP1 go by. The last test swaps the fake for the real probe of the
// machine it runs on.
const std::string kMsiExec = "C:\\Windows\\system32\\MSIEXEC.exe";

class SystemInspectionTest : public testing::Test {
  protected:
    // The context and the probe come before inspection because members are built in this order and
    // inspection takes both. It also sees what a test changes in them afterwards, which is how the
    // scripts below reach it.
    test::TestContext t;
    test::FakeProbe probe;
    SystemInspection inspection{t.ctx, probe};
};

struct MsiCase {
    const char *version;
    bool below;
};

class MsiVersionTest : public SystemInspectionTest, public testing::WithParamInterface<MsiCase> {};

TEST_P(MsiVersionTest, ComparesTheFirstThreeCharactersAsText)
{
    probe.versions[kMsiExec] = GetParam().version;

    EXPECT_EQ(inspection.MSIVer(), GetParam().version);

    const PanelLabel &label = inspection.panel().L_MSI;
    const std::string version = GetParam().version;
    if (GetParam().below) {
        EXPECT_EQ(label.text, "MSI version " + version + " - Není instalována verze 4.5");
        EXPECT_EQ(label.colour, LabelColour::Red);
    } else {
        EXPECT_EQ(label.text, "MSI version " + version + " - Je instalován");
        EXPECT_EQ(label.colour, LabelColour::Black);
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, MsiVersionTest,
                         testing::Values(MsiCase{"4.5.6001.22159", false}, MsiCase{"5.0.19041.1", false},
                                         MsiCase{"3.1.4000.2435", true}, MsiCase{"10.0.1.1", true},
                                         MsiCase{"4.0", true}, MsiCase{"", true}));

TEST_F(SystemInspectionTest, SystemFolderLosesTrailingNuls)
{
    // The length 21 is 19 characters of path plus two NULs; without it the constructor would stop
    // at the first NUL. If the probe kept the NULs, the path it joins would not match kMsiExec.
    probe.system = std::string("C:\\Windows\\system32\0\0", 21);
    probe.versions[kMsiExec] = "5.0.1.1";
    EXPECT_EQ(inspection.MSIVer(), "5.0.1.1");
}

TEST_F(SystemInspectionTest, BitnessLabels)
{
    // A 64-bit processor under a 32-bit system: the two labels must differ, and Je64Bit has to
    // fill both, since Je64BitOS has not been called yet.
    probe.cpu64 = true;
    probe.facts.nativeArchitecture = Architecture::X86;
    EXPECT_TRUE(inspection.Je64Bit());
    EXPECT_EQ(inspection.panel().L_64.text, "64bit");
    EXPECT_EQ(inspection.panel().L_OS.text, "32bit");

    for (Architecture arch : {Architecture::X64, Architecture::Ia64, Architecture::Arm64}) {
        probe.facts.nativeArchitecture = arch;
        EXPECT_TRUE(inspection.Je64BitOS());
        EXPECT_EQ(inspection.panel().L_OS.text, "64bit");
    }
    // Arm is not in the 64-bit set, so a check for "anything but X86" would fail here.
    probe.facts.nativeArchitecture = Architecture::Arm;
    EXPECT_FALSE(inspection.Je64BitOS());
}

TEST_F(SystemInspectionTest, WindowsEightSetsTheFlagAndBlanksPowerShellAndFramework)
{
    t.ctx.state.FWin8 = true; // reset by the step
    probe.facts = test::ntFacts(6, 2, false);
    inspection.showWindowsVersion();
    EXPECT_TRUE(t.ctx.state.FWin8);
    EXPECT_EQ(inspection.panel().L_WinOS.text, "Windows server 2012");

    // No registry keys are scripted, so these can be true only through the flag that
    // showWindowsVersion has just set. In PowerShellLine the same empty registry gives false.
    EXPECT_TRUE(inspection.PowerShell());
    EXPECT_TRUE(inspection.netframework351SP1());
    EXPECT_EQ(inspection.panel().L_PowerShell.text, "");
    EXPECT_EQ(inspection.panel().L_Framework.text, "");
    EXPECT_EQ(inspection.panel().L_Framework1.text, "");
}

TEST_F(SystemInspectionTest, OtherSystemsClearTheFlag)
{
    // Starts out true so that the test fails if the step merely leaves the flag alone.
    t.ctx.state.FWin8 = true;
    probe.facts = test::ntFacts(6, 1, true, Architecture::X64, 1);
    inspection.showWindowsVersion();
    EXPECT_FALSE(t.ctx.state.FWin8);
    EXPECT_EQ(inspection.panel().L_WinOS.text, "Windows 7 SP1");
}

TEST_F(SystemInspectionTest, PowerShellLine)
{
    EXPECT_FALSE(inspection.PowerShell());
    EXPECT_EQ(inspection.panel().L_PowerShell.text, "Windows powerShell 1.0 - Není instalován");
    EXPECT_EQ(inspection.panel().L_PowerShell.colour, LabelColour::Red);

    // The same inspection is asked again, so the second call must replace both the text and the
    // red colour left by the first.
    probe.keys.insert(kPowerShellKey);
    EXPECT_TRUE(inspection.PowerShell());
    EXPECT_EQ(inspection.panel().L_PowerShell.text, "Windows powerShell 1.0 - Je instalován");
    EXPECT_EQ(inspection.panel().L_PowerShell.colour, LabelColour::Black);
}

TEST_F(SystemInspectionTest, FrameworkMissingKeepsTheDesignedRedTexts)
{
    EXPECT_FALSE(inspection.netframework351SP1());
    EXPECT_EQ(inspection.panel().L_Framework.text, "Není nainstalován .Netframework v3.51 SP1.");
    EXPECT_EQ(inspection.panel().L_Framework.colour, LabelColour::Red);
    EXPECT_EQ(inspection.panel().L_Framework1.text, "Při instalaci SQL serveru se .NetFramework nainstaluje");

    probe.keys.insert(kNetFramework35Key);
    probe.strings[std::string(kNetFramework35Key) + "|version"] = "3.5.21022.8"; // 3.5 without SP1
    EXPECT_FALSE(inspection.netframework351SP1());
    EXPECT_EQ(inspection.panel().L_Framework.colour, LabelColour::Red);
}

TEST_F(SystemInspectionTest, FrameworkSp1FromTheClientSubkeyWhenTheVersionIsEmpty)
{
    const std::string client = std::string(kNetFramework35Key) + "\\Client";
    // The main key exists but has no version string, so that reading is empty and the probe goes
    // on to the Client subkey. There 3.5.30729.4926 is accepted as SP1, and the second label,
    // which speaks of installing the framework, is blanked.
    probe.keys = {kNetFramework35Key, client};
    probe.strings[client + "|Version"] = "3.5.30729.4926";

    EXPECT_TRUE(inspection.netframework351SP1());
    EXPECT_EQ(inspection.panel().L_Framework.text, ".NetFramework 3.51 SP1 - Je instalován");
    EXPECT_EQ(inspection.panel().L_Framework.colour, LabelColour::Black);
    EXPECT_EQ(inspection.panel().L_Framework1.text, "");
}

TEST_F(SystemInspectionTest, KeyThatCannotBeOpenedIsLogged)
{
    EXPECT_EQ(inspection._GetValFromReg("SOFTWARE\\Chybí", "version"), "");
    EXPECT_THAT(t.runLogTexts(), Contains("Chyba - nenalezen v registrech klic SOFTWARE\\Chybí položka version"));
}

TEST_F(SystemInspectionTest, ProbesWriteEntryAndExitLines)
{
    t.setIni("[DEBUG]\r\nPriorita=9\r\n");
    inspection.PowerShell();
    // ElementsAre demands exactly these lines in this order: the helper's entry (Z) and exit (K)
    // lie inside those of the probe that calls it.
    EXPECT_THAT(t.runLogTexts(), testing::ElementsAre("Z TFrm_srvMain.PowerShell", "Z funkce VQ_Lib.RegKeyExists",
                                                      "K funkce VQ_Lib.RegKeyExists", "K TFrm_srvMain.PowerShell"));
}

TEST(PosixSystemProbeTest, WindowsFactsAreAbsentAndTheMachineIsReal)
{
    test::TestContext t;
    const auto probe = makeSystemProbe();
    SystemInspection inspection(t.ctx, *probe);

    EXPECT_EQ(inspection.vqGetWindowsVersion(), 0);
    EXPECT_EQ(inspection.extendedWindowsCode(), 0);
    EXPECT_EQ(inspection.MSIVer(), "");
    EXPECT_EQ(inspection.panel().L_MSI.text, "MSI version  - Není instalována verze 4.5");
    EXPECT_FALSE(inspection.PowerShell());
    EXPECT_FALSE(inspection.netframework351SP1());
    EXPECT_FALSE(probe->installsDrivers());

    inspection.showComputerName();
    char host[256] = {};
    // One byte is held back and the buffer starts zeroed, so host ends in a NUL even if a long
    // name is cut.
    gethostname(host, sizeof host - 1);
    EXPECT_EQ(inspection.panel().L_NazevPocitace.text, host);
#if defined(__x86_64__) || defined(__aarch64__)
    EXPECT_TRUE(inspection.Je64Bit());
    EXPECT_EQ(inspection.panel().L_OS.text, "64bit");
#endif
}

} // namespace
} // namespace zuna
