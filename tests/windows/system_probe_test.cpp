// The Windows probes against Wine: registry values in the view a 32-bit process sees,
// version resources, the computer name and the bitness.
#include "environment/system_inspection.h"
#include "environment/system_probe.h"
#include "platform/wide_text_win.h"
#include "foundation/utf8_path.h"
#include "tests/support/test_context.h"
#include "tests/windows/child_role.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace zuna::test {
namespace {

namespace fs = std::filesystem;

// A key under HKEY_LOCAL_MACHINE\SOFTWARE written in the 32-bit view, unique per test and
// run, removed with its subkeys at the end.
class WindowsRegistryProbeTest : public testing::Test {
  protected:
    // The name joins the test's name and the process id, so neither two tests of one run nor two
    // runs at once share a key: MissingKeyIsNotFound in process 1234 gets
    // SOFTWARE\ZunaZkouška_MissingKeyIsNotFound_1234. Nothing is created here; the key appears
    // only when a test calls open().
    WindowsRegistryProbeTest()
    {
        const auto *info = testing::UnitTest::GetInstance()->current_test_info();
        key = std::string("SOFTWARE\\ZunaZkouška_") + info->name() + "_" + std::to_string(GetCurrentProcessId());
    }
    ~WindowsRegistryProbeTest() override
    {
        HKEY software = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE", 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, &software) ==
            ERROR_SUCCESS) {
            // RegDeleteTreeW wants a path relative to the opened SOFTWARE key, so the leading
            // "SOFTWARE\" is cut off. Its result is ignored, because a test that never called
            // open() has no key to delete.
            RegDeleteTreeW(software, widen(key.substr(std::string("SOFTWARE\\").size())).c_str());
            RegCloseKey(software);
        }
    }

    // Opens (creates) key + sub in the 32-bit view.
    HKEY open(const std::string &sub = "")
    {
        HKEY handle = nullptr;
        // An empty sub means the test's key itself, while "Client" gives key\Client.
        // RegCreateKeyExW opens a key that already exists, so a test may call this repeatedly. The
        // caller closes the handle.
        const std::string path = sub.empty() ? key : key + "\\" + sub;
        // GoogleTest's ASSERT macros need a void function, so a failure here is only recorded and
        // the test goes on with a null handle.
        EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, widen(path).c_str(), 0, nullptr, 0,
                                  KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, &handle, nullptr),
                  ERROR_SUCCESS);
        return handle;
    }

    static void setText(HKEY handle, const std::string &name, const std::string &value, DWORD type = REG_SZ)
    {
        const std::wstring wide = widen(value);
        // The registry takes the size in bytes with the terminating null included: "abc" is (3 +
        // 1) * 2 = 8 bytes, and an empty text still writes 2.
        RegSetValueExW(handle, widen(name).c_str(), 0, type, reinterpret_cast<const BYTE *>(wide.c_str()),
                       static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
    }

    static void setNumber(HKEY handle, const std::string &name, DWORD value)
    {
        RegSetValueExW(handle, widen(name).c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value),
                       sizeof value);
    }

    std::unique_ptr<SystemProbe> probe = makeSystemProbe();
    // Path below HKEY_LOCAL_MACHINE, in the same form as the probe's registry methods take it. It
    // names no view, so choosing the 32-bit one is left to the probe.
    std::string key;
};

TEST_F(WindowsRegistryProbeTest, ValuesOfThe32BitViewAreReadBack)
{
    HKEY handle = open();
    // The accented tail follows 5000 plain characters, so a reading cut short or a broken
    // conversion at the end shows up in the comparison.
    const std::string longText = std::string(5000, 'x') + " Příliš žluťoučký kůň";
    setText(handle, "Version", "3.5.30729.01");
    setText(handle, "Cesta", "%ProgramFiles%\\Účetnictví \"Zuna\"", REG_EXPAND_SZ);
    setText(handle, "Dlouhá", longText);
    setText(handle, "Prázdná", "");
    setNumber(handle, "Počet", 42);
    RegCloseKey(handle);
    // The premise: the 64-bit view, which this 64-bit program sees by default, lacks the key.
    HKEY other = nullptr;
    // If the key could be opened here as well, the readings below would not tell which view the
    // probe uses, so the test stops at this point.
    ASSERT_NE(RegOpenKeyExW(HKEY_LOCAL_MACHINE, widen(key).c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &other),
              ERROR_SUCCESS);

    EXPECT_TRUE(probe->registryKeyExists(key));
    EXPECT_EQ(probe->registryString(key, "Version"), "3.5.30729.01");
    EXPECT_EQ(probe->registryString(key, "version"), "3.5.30729.01") << "value names ignore case";
    // A REG_EXPAND_SZ value comes back as stored: %ProgramFiles% must not be replaced by the
    // folder it stands for.
    EXPECT_EQ(probe->registryString(key, "Cesta"), "%ProgramFiles%\\Účetnictví \"Zuna\"");
    EXPECT_EQ(probe->registryString(key, "Dlouhá"), longText);
    EXPECT_EQ(probe->registryString(key, "Prázdná"), "");
    // Same result as for the stored empty text above, so a caller cannot tell an empty value from
    // a missing one. Only a missing key gives nullopt.
    EXPECT_EQ(probe->registryString(key, "Chybí"), "") << "a missing value is empty, the key was found";
    EXPECT_EQ(probe->registryString(key, "Počet"), "") << "a number is no text";
    EXPECT_EQ(probe->registryNumber(key, "Počet"), 42u);
    EXPECT_EQ(probe->registryNumber(key, "Version"), std::nullopt) << "a text is no number";
    EXPECT_EQ(probe->registryNumber(key, "Chybí"), std::nullopt);
}

// This test never calls open(), so the key is absent. The text reading must then be nullopt, not
// the "" that a missing value in an existing key gives.
TEST_F(WindowsRegistryProbeTest, MissingKeyIsNotFound)
{
    EXPECT_FALSE(probe->registryKeyExists(key));
    EXPECT_EQ(probe->registryString(key, "Version"), std::nullopt);
    EXPECT_EQ(probe->registryNumber(key, "Počet"), std::nullopt);
}

// The value in the key itself exists but is empty, and that alone must send the inspection on to
// the Client subkey. The two spellings, "version" and "Version", count as one name because the
// registry ignores case.
TEST_F(WindowsRegistryProbeTest, EmptyVersionIsReadFromTheClientSubkey)
{
    TestContext t;
    SystemInspection inspection(t.ctx, *probe);
    HKEY handle = open();
    setText(handle, "version", "");
    RegCloseKey(handle);
    handle = open("Client");
    setText(handle, "Version", "3.5.30729.4926");
    RegCloseKey(handle);
    EXPECT_EQ(inspection._GetValFromReg(key, "version"), "3.5.30729.4926");
    EXPECT_TRUE(inspection.RegKeyExists(key + "\\Client"));
}

TEST(WindowsVersionProbeTest, FileVersionOfTheVersionResource)
{
    const auto probe = makeSystemProbe();
    // The expected number comes from the version resource built into this test program, so a
    // change of that resource must be repeated here and for the copy below.
    EXPECT_EQ(probe->fileVersion(selfPath()), "4.5.6000.17");

    // The same program in a folder whose path holds Czech letters and blanks.
    TempDir dir;
    const fs::path folder = dir.path() / utf8Path("Program Účetnictví");
    fs::create_directory(folder);
    const fs::path copy = folder / utf8Path("kopie programu.exe");
    fs::copy_file(utf8Path(selfPath()), copy);
    EXPECT_EQ(probe->fileVersion(utf8String(copy)), "4.5.6000.17");

    // The file begins with the signature of an executable but holds no version resource. It and
    // the missing file after it both give "", so an empty version does not prove that the file is
    // absent.
    writeFile(folder / "bez verze.exe", "MZ není program");
    EXPECT_EQ(probe->fileVersion(utf8String(folder / "bez verze.exe")), "");
    EXPECT_EQ(probe->fileVersion(utf8String(folder / "chybí.exe")), "");
}

TEST(WindowsVersionProbeTest, WindowsInstallerVersionIsReadFromTheSystemFolder)
{
    const auto probe = makeSystemProbe();
    wchar_t folder[MAX_PATH] = {};
    GetSystemDirectoryW(folder, MAX_PATH);
    EXPECT_EQ(probe->systemFolder(), narrow(folder));
    TestContext t;
    SystemInspection inspection(t.ctx, *probe);
    const std::string version = inspection.MSIVer();
    // Both sides would be "" if msiexec.exe were missing, and the comparison would still pass; the
    // check for a non-empty version closes that gap.
    EXPECT_EQ(version, probe->fileVersion(narrow(folder) + "\\msiexec.exe"));
    EXPECT_FALSE(version.empty());
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the label begins with the prefix, whatever follows the dash.
    EXPECT_EQ(inspection.panel().L_MSI.text.rfind("MSI version " + version + " - ", 0), 0u);
}

TEST(WindowsMachineProbeTest, ComputerNameAndBitness)
{
    const auto probe = makeSystemProbe();
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    // On input this is the room in characters with the terminating null, on return the length
    // without it. The text is therefore built from name and size with no null at its end.
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    ASSERT_TRUE(GetComputerNameExW(ComputerNameNetBIOS, name, &size));
    EXPECT_EQ(probe->computerName(), narrow(std::wstring(name, size)));
    EXPECT_FALSE(probe->computerName().empty());

    // This program is 64-bit: the processor and the system must be.
    EXPECT_TRUE(probe->processorIs64Bit());
    const OsVersionFacts facts = probe->osVersion();
    EXPECT_EQ(facts.nativeArchitecture, Architecture::X64);
    EXPECT_EQ(facts.platformId, kPlatformNt);
    // The legacy version word is an independent reading of the same numbers.
    const DWORD word = GetVersion();
    // The lowest byte is the major number, the next the minor, and the high half the build:
    // 0x1DB10106 would read as 6, 1 and 7601.
    EXPECT_EQ(facts.major, word & 0xff);
    EXPECT_EQ(facts.minor, (word >> 8) & 0xff);
    EXPECT_EQ(facts.build, (word >> 16) & 0xffff);
}

} // namespace
} // namespace zuna::test
