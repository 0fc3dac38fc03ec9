// Every file the foundation opens, in a program folder whose path holds Czech letters: the
// names are UTF-8 text and must reach the wide Windows calls as the same letters.
#include "foundation/utf8_path.h"
#include "foundation/ini_file.h"
#include "foundation/startup.h"
#include "foundation/trace_log.h"
#include "tests/support/test_context.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace zuna::test {
namespace {

namespace fs = std::filesystem;

// Each test gets its own folder and state. The tests look for files through folder, a wide path,
// while the code under test gets the same place as UTF-8 text, so a letter lost on the way shows
// as a missing file or text.
class CzechProgramFolderTest : public testing::Test {
protected:
    void SetUp() override
    {
        folder = t.dir.path() / utf8Path("Program Žluťoučký kůň");
        fs::create_directory(folder);
        initProgramFolder(t.ctx.state, utf8String(folder));
    }

    TestContext t;
    fs::path folder;
};

TEST_F(CzechProgramFolderTest, RunLogIsWrittenThere)
{
    _log(t.ctx, "Zkouška řádku", "0");
    EXPECT_NE(readFile(folder / "setupzunaA.log").find("Zkouška řádku"), std::string::npos);
}

TEST_F(CzechProgramFolderTest, SettingsAreWrittenAndReadThere)
{
    // The existing key is there so the test can tell an edit of the file from a rewrite: after
    // SERVER is added, BEZVLAKNA must still stand beside it.
    writeFile(folder / "setupzuna.ini", "[SQL]\r\nBEZVLAKNA=1\r\n");
    EXPECT_EQ(readSetting(t.ctx, "SQL", "BEZVLAKNA"), "1");
    _WriteIni(t.ctx, "SQL", "SERVER", "srv,1433", t.ctx.state.settingsPath);
    const std::string content = readFile(folder / "setupzuna.ini");
    EXPECT_NE(content.find("SERVER=srv,1433"), std::string::npos) << content;
    EXPECT_NE(content.find("BEZVLAKNA=1"), std::string::npos) << content;
}

TEST_F(CzechProgramFolderTest, VersionFileIsReadThere)
{
    // The line ends in CR LF, and the entry compared below has neither, so the reader must strip
    // both.
    writeFile(folder / "verze.txt", "v:2.5 ; 202612011200\r\n");
    loadVerze(t.ctx);
    ASSERT_FALSE(t.ctx.state.FStringVerze.empty());
    EXPECT_EQ(t.ctx.state.FStringVerze[0], "v:2.5 ; 202612011200");
}

TEST_F(CzechProgramFolderTest, RunLogIsMergedIntoTheAccumulatedLog)
{
    // The run log needs a line before PripojLog is called, since that line is what the accumulated
    // log is searched for.
    _log(t.ctx, "Běh k připojení", "0");
    PripojLog(t.ctx);
    EXPECT_NE(readFile(folder / "setupzuna.log").find("Běh k připojení"), std::string::npos);
}

} // namespace
} // namespace zuna::test
