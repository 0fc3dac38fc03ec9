// The service's configuration file on Windows: Windows-1250 bytes, written once, never
// replaced. (Wine answers access lists from the Unix file mode, so the lists the file and
// its folder are given cannot be read back here.)
#include "service_installer/service_ini.h"
#include "foundation/utf8_path.h"
#include "tests/support/temp_dir.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace zuna::test {
namespace {

namespace fs = std::filesystem;
using namespace zuna::installer;

std::vector<std::string> entries(const fs::path &folder)
{
    std::vector<std::string> out;
    for (const auto &entry : fs::directory_iterator(folder))
        out.push_back(utf8String(entry.path().filename()));
    return out;
}

class WindowsServiceIniTest : public testing::Test {
  protected:
    WindowsServiceIniTest() : folder(dir.path() / utf8Path("Služba účetnictví")) { fs::create_directory(folder); }

    TempDir dir;
    fs::path folder;
};

TEST_F(WindowsServiceIniTest, WrittenOnceInWindows1250AndNeverReplaced)
{
    const std::string text = "[SQL]\r\nuser=Žluťoučký kůň\r\nheslo=\"ř;{}=\"\r\n";
    ASSERT_TRUE(writeServiceIni(folder, text));
    // The same text in Windows-1250, byte by byte.
    const std::string expected = "[SQL]\r\nuser=\x8Elu\x9Dou\xE8k\xFD k\xF9\xF2\r\nheslo=\"\xF8;{}=\"\r\n";
    EXPECT_EQ(readFile(folder / kServiceIniName), expected);
    EXPECT_EQ(entries(folder), std::vector<std::string>{kServiceIniName}) << "no temporary file is left";

    EXPECT_FALSE(writeServiceIni(folder, "[SQL]\r\nuser=jiný\r\n"));
    EXPECT_EQ(readFile(folder / kServiceIniName), expected);
    EXPECT_EQ(entries(folder), std::vector<std::string>{kServiceIniName});
}

TEST_F(WindowsServiceIniTest, ExistingFileInAnyCaseIsFound)
{
    EXPECT_FALSE(serviceIniExists(folder));
    writeFile(folder / "zunasluzba.INI", "x");
    EXPECT_TRUE(serviceIniExists(folder));
}

} // namespace
} // namespace zuna::test
