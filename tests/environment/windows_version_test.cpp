// The Windows version codes, names and the label text.
#include "environment/windows_version.h"

#include "tests/environment/environment_fakes.h"

#include <gtest/gtest.h>

namespace zuna {
namespace {

using test::ntFacts;

// Runs tables of scripted system facts through the functions that turn them into a Windows code, a
// name and a label. The facts alone give the short code; the extended code also takes the
// CurrentVersionValues, and windowsLabelText joins both codes with the minor number and the
// service pack. The two codes are separate numberings that agree only in part: Server 2012 is 20
// in the short one and 21 in the extended one. The small builders here fill in the fields that a
// group of rows has in common.
OsVersionFacts win9x(unsigned minor, const std::string &sp)
{
    OsVersionFacts facts;
    facts.platformId = kPlatformWin9x;
    facts.major = 4;
    facts.minor = minor;
    facts.servicePackText = sp;
    return facts;
}

struct ShortCase {
    const char *name;
    OsVersionFacts facts;
    int code;
};

// Takes the facts by value, so a row can alter one field of a ready-made set without touching
// anything else. The lambdas passed in must capture nothing, or they would not convert to the
// plain function pointer.
OsVersionFacts with(OsVersionFacts facts, void (*change)(OsVersionFacts &))
{
    change(facts);
    return facts;
}

const ShortCase kShortCases[] = {
    {"Win95", win9x(0, ""), 1},
    {"Win95Osr2", win9x(0, " B"), 2},
    {"Win95C", win9x(3, "C"), 2},
    {"Win98", win9x(10, ""), 3},
    {"Win98SeBlanks", win9x(10, " A "), 4},
    {"Win98SeB", win9x(10, "B\t"), 4},
    {"WinMe", win9x(90, ""), 5},
    {"Nt31", ntFacts(3, 1, true), 6},
    {"Nt35", ntFacts(3, 5, true), 7},
    {"Nt351", ntFacts(3, 51, true), 8},
    {"Nt4", ntFacts(4, 7, false), 9},
    {"Win2000", ntFacts(5, 0, true), 10},
    {"WinXp", ntFacts(5, 1, true, Architecture::X86), 11},
    {"Server2003", ntFacts(5, 2, false), 12},
    {"Server2003OnX86Workstation", ntFacts(5, 2, true, Architecture::X86), 12},
    {"XpX64", ntFacts(5, 2, true, Architecture::X64), 13},
    {"Server2003R2", with(ntFacts(5, 2, true, Architecture::X64), [](OsVersionFacts &f) { f.serverR2 = true; }), 14},
    {"Vista", ntFacts(6, 0, true), 15},
    {"Server2008", ntFacts(6, 0, false), 16},
    {"Server2008Unreadable", with(ntFacts(6, 0, true), [](OsVersionFacts &f) { f.productType.reset(); }), 16},
    {"Win7", ntFacts(6, 1, true), 17},
    {"Server2008R2", ntFacts(6, 1, false), 18},
    {"Win8", ntFacts(6, 2, true), 19},
    {"Server2012", ntFacts(6, 2, false), 20},
    {"Win81", ntFacts(6, 3, true), 0},
    {"Win10", ntFacts(10, 0, true), 0},
    {"Unknown", OsVersionFacts{}, 0},
};

class ShortWindowsCodeTest : public testing::TestWithParam<ShortCase> {};

TEST_P(ShortWindowsCodeTest, Code)
{
    EXPECT_EQ(shortWindowsCode(GetParam().facts), GetParam().code);
}

// The case name becomes part of the test name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Editions, ShortWindowsCodeTest, testing::ValuesIn(kShortCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct ExtendedCase {
    const char *name;
    OsVersionFacts facts;
    CurrentVersionValues values;
    int code;
    const char *label;
};

// The text version stays "6.3" here, just as in nt63Values; what sets the two apart is the numeric
// pair 10 and 0. A reader that went by the text alone would take Windows 10 for 8.1.
CurrentVersionValues win10Values(const char *build, const char *releaseId = "")
{
    CurrentVersionValues values;
    values.majorVersionNumber = 10;
    values.minorVersionNumber = 0;
    values.currentVersion = "6.3";
    values.buildNumber = build;
    values.releaseId = releaseId;
    return values;
}

CurrentVersionValues nt63Values()
{
    CurrentVersionValues values;
    values.currentVersion = "6.3";
    values.buildNumber = "9600";
    return values;
}

// The build picks the edition once the version is 10.0: 19045 gives 25 and 22000 gives 29, while a
// server build without a name of its own, 25398, gives the general code 28. In the ReportedAs62
// rows the values correct the extended code to 22 or 25, yet the label still reads "Windows 8",
// because the facts make the short code 19. Several labels end in a blank that the service pack
// would follow; the empty name leaves just that blank.
const ExtendedCase kExtendedCases[] = {
    {"Xp", ntFacts(5, 1, true, Architecture::X86, 3), {}, 11, "Windows XP SP3"},
    {"Nt351", ntFacts(3, 51, true), {}, 8, "Windows NT 3.51 "},
    {"Nt4", ntFacts(4, 0, true, Architecture::X86, 6), {}, 9, "Windows NT 4.0 SP6"},
    {"Win7Sp1", ntFacts(6, 1, true, Architecture::X64, 1), {}, 17, "Windows 7 SP1"},
    {"Win7NoSp", ntFacts(6, 1, true), {}, 17, "Windows 7 "},
    {"Win8", ntFacts(6, 2, true), {}, 19, "Windows 8"},
    {"WinRt", ntFacts(6, 2, true, Architecture::Arm), {}, 20, "Windows 8"},
    {"Server2012", ntFacts(6, 2, false), {}, 21, "Windows server 2012"},
    {"Win81", ntFacts(6, 3, true), nt63Values(), 22, "Windows 8.1 "},
    {"Win81ReportedAs62", ntFacts(6, 2, true), nt63Values(), 22, "Windows 8"},
    {"Server2012R2", ntFacts(6, 3, false), nt63Values(), 24, "Windows Server 2012 R2 "},
    {"Win10", ntFacts(10, 0, true), win10Values("19045"), 25, "Windows 10 "},
    {"Win10ReportedAs62", ntFacts(6, 2, true), win10Values("19045"), 25, "Windows 8"},
    {"Win11", ntFacts(10, 0, true), win10Values("22000"), 29, "Windows 11 "},
    {"Server2016", ntFacts(10, 0, false), win10Values("14393", "1607"), 26, "Windows Server 2016 "},
    {"Server2019", ntFacts(10, 0, false), win10Values("17763", "1809"), 27, "Windows Server 2019 "},
    {"Server2022", ntFacts(10, 0, false), win10Values("20348", "2009"), 30, "Windows Server 2022 "},
    {"Server2025", ntFacts(10, 0, false), win10Values("26100", "2009"), 31, "Windows Server 2025 "},
    {"ServerOther", ntFacts(10, 0, false), win10Values("25398", "2004"), 28, "Windows Server "},
    {"Linux", OsVersionFacts{}, {}, 0, " "},
};

class ExtendedWindowsCodeTest : public testing::TestWithParam<ExtendedCase> {};

TEST_P(ExtendedWindowsCodeTest, CodeAndLabel)
{
    const ExtendedCase &c = GetParam();
    const int code = extendedWindowsCode(c.facts, c.values);
    EXPECT_EQ(code, c.code);
    // The minor number is passed along because the NT names are finished with it: 51 gives
    // "Windows NT 3.51 ".
    EXPECT_EQ(windowsLabelText(shortWindowsCode(c.facts), code, c.facts.minor, c.facts.servicePackMajor), c.label);
}

INSTANTIATE_TEST_SUITE_P(Editions, ExtendedWindowsCodeTest, testing::ValuesIn(kExtendedCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(WindowsVersionTest, ServicePackTextLosesControlCharactersAndBlanksAtBothEnds)
{
    EXPECT_EQ(servicePackText(" \t A \r\n"), "A");
    EXPECT_EQ(servicePackText("Service Pack 1"), "Service Pack 1");
    // The explicit length keeps both NULs in the input; built from the bare literal, the string
    // would be empty.
    EXPECT_EQ(servicePackText(std::string("\0B\0", 3)), "B");
    EXPECT_EQ(servicePackText("   "), "");
}

TEST(WindowsVersionTest, VersionStringSplitsBothWords)
{
    // Each argument holds two 16-bit numbers, the high one first: 4 * 65536 + 5 reads as 4.5, and
    // 6000 shifted by 16 reads as 6000.0. The all-ones word below shows that the halves are
    // unsigned.
    EXPECT_EQ(VersionString((4u << 16) + 5, 6000u << 16), "4.5.6000.0");
    EXPECT_EQ(VersionString(0xFFFFFFFFu, 0x00010002u), "65535.65535.1.2");
}

TEST(WindowsVersionTest, NamesOutsideTheTableAreEmpty)
{
    // 32 lies just past 31, the highest code in the tables above, and -1 just before the first, so
    // both ends of the lookup are checked.
    EXPECT_EQ(extendedWindowsName(32, 0), "");
    EXPECT_EQ(extendedWindowsName(-1, 0), "");
    EXPECT_EQ(extendedWindowsName(7, 5), "Windows NT 3.5");
}

} // namespace
} // namespace zuna
