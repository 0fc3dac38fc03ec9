// INI reading and writing.
#include "foundation/ini_file.h"

#include "tests/support/test_context.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace zuna {
namespace {

using test::readFile;
using test::TestContext;
using test::writeFile;

// The lookup ignores case in both names, so [sql] answers to SQL and Sql. Blanks around key and
// value fall away: "  server =  SRV\INST  " reads as SRV\INST. The line without '=' is skipped and
// does not end the section, as Backup after it is still found.
TEST(IniFileTest, SectionsAndKeysIgnoreCaseAndValuesAreTrimmed)
{
    TestContext t;
    t.setIni("; comment\r\n[sql]\r\n  server =  SRV\\INST  \r\nnot a key line\r\nBackup=0\r\n[DEBUG]\r\nPriorita=9\r\n");
    EXPECT_EQ(_ReadIni("SQL", "SERVER", t.ctx.state.settingsPath), "SRV\\INST");
    EXPECT_EQ(_ReadIni("Sql", "backup", t.ctx.state.settingsPath), "0");
    EXPECT_EQ(_ReadIni("debug", "PRIORITA", t.ctx.state.settingsPath), "9");
    // Priorita stands only under [DEBUG], so a search that ran past the next section header would
    // return 9 here.
    EXPECT_EQ(_ReadIni("SQL", "Priorita", t.ctx.state.settingsPath), "");
    EXPECT_EQ(_ReadIni("NONE", "x", t.ctx.state.settingsPath), "");
}

struct ReadCase {
    const char *content;
    const char *section;
    const char *key;
    const char *expected;
};

class IniReadTest : public testing::TestWithParam<ReadCase> {};

TEST_P(IniReadTest, ReadsAsTheProfileFunctions)
{
    const ReadCase &c = GetParam();
    TestContext t;
    t.setIni(c.content);
    EXPECT_EQ(readSetting(t.ctx, c.section, c.key), c.expected);
}

// A byte order mark must not hide the first header, a lone \r ends a line too, and a key above the
// first header belongs to no section. A repeated section is not merged into the first, so backup
// under the second [sql] reads empty. Quotes go only as a matching pair: a value that is one
// single quote character stays.
const ReadCase kReadCases[] = {
    {"\xEF\xBB\xBF[DEBUG]\r\nPriorita=9\r\n", "DEBUG", "Priorita", "9"},
    {"[SQL]   \r\nSERVER=srv\r\n", "SQL", "SERVER", "srv"},
    {"[SQL]\r\nSERVER=\r\n", "SQL", "SERVER", ""},
    {"[SQL]\r\n; SERVER=old\r\nSERVER=new\r\n", "SQL", "SERVER", "new"},
    // Duplicates: the first section and the first key count.
    {"[SQL]\nSERVER=a\nSERVER=b\n", "SQL", "SERVER", "a"},
    {"[SQL]\nSERVER=a\n[sql]\nbackup=0\n", "SQL", "backup", ""},
    // One pair of matching quotes is removed, as the system's profile functions do.
    {"[AUTOSTART]\nPASSWORD=\" a b \"\n", "AUTOSTART", "PASSWORD", " a b "},
    {"[AUTOSTART]\nPASSWORD='x'\n", "AUTOSTART", "PASSWORD", "x"},
    {"[AUTOSTART]\nPASSWORD=\"x'\n", "AUTOSTART", "PASSWORD", "\"x'"},
    {"[AUTOSTART]\nPASSWORD=\"\n", "AUTOSTART", "PASSWORD", "\""},
    {"[A]\rx=1\ry=2", "A", "y", "2"},
    {"x=1\n[A]\ny=2", "A", "x", ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, IniReadTest, testing::ValuesIn(kReadCases));

// A fresh TestContext names a settings file that does not exist until a test writes it.
TEST(IniFileTest, MissingFileReadsEmpty)
{
    TestContext t;
    EXPECT_EQ(readSetting(t.ctx, "SQL", "SERVER"), "");
}

// Both texts have the same length, so a cached copy checked by file size alone would still answer
// 0.
TEST(IniFileTest, ReadsAgainAtEveryCall)
{
    TestContext t;
    t.setIni("[DEBUG]\nPriorita=0\n");
    EXPECT_EQ(readSetting(t.ctx, "DEBUG", "Priorita"), "0");
    t.setIni("[DEBUG]\nPriorita=9\n");
    EXPECT_EQ(readSetting(t.ctx, "DEBUG", "Priorita"), "9");
}

// The new value is compared with the value as read, so "SERVER = srv1 " already equals srv1 and
// keeps its spelling and blanks. The call still returns true.
TEST(IniFileTest, WriteLeavesFileUntouchedWhenValueIsUnchanged)
{
    TestContext t;
    const std::string original = "[SQL]\r\nSERVER = srv1 \r\n";
    t.setIni(original);
    // The time is compared as well as the text, because a rewrite with identical bytes would pass
    // the content check.
    const auto before = std::filesystem::last_write_time(t.ctx.state.settingsPath);
    EXPECT_TRUE(_WriteIni(t.ctx, "sql", "server", "srv1", t.ctx.state.settingsPath));
    EXPECT_EQ(readFile(t.ctx.state.settingsPath), original);
    EXPECT_EQ(std::filesystem::last_write_time(t.ctx.state.settingsPath), before);
}

TEST(IniFileTest, WriteChangesOnlyTheKeyAndKeepsTheRest)
{
    TestContext t;
    t.setIni("; keep me\r\n[SQL]\r\nSERVER=old\r\nbackup=0\r\n[AUTOSTART]\r\nUSER=sa\r\n");
    _WriteIni(t.ctx, "SQL", "SERVER", "new", t.ctx.state.settingsPath);
    EXPECT_EQ(readFile(t.ctx.state.settingsPath),
              "; keep me\r\n[SQL]\r\nSERVER=new\r\nbackup=0\r\n[AUTOSTART]\r\nUSER=sa\r\n");
}

// A new key goes after the last filled line of its section: SERVER lands below backup=0 and above
// the blank line, not next to [DEBUG]. A new section is appended after one blank line, and added
// lines end in \n like the rest of the file.
TEST(IniFileTest, WriteAddsKeyToSectionOrNewSection)
{
    TestContext t;
    t.setIni("[SQL]\nbackup=0\n\n[DEBUG]\nPriorita=9\n");
    _WriteIni(t.ctx, "DEBUG", "Extra", "1", t.ctx.state.settingsPath);
    _WriteIni(t.ctx, "SQL", "SERVER", "srv", t.ctx.state.settingsPath);
    _WriteIni(t.ctx, "AUTOSTART", "USER", "sa", t.ctx.state.settingsPath);
    EXPECT_EQ(readFile(t.ctx.state.settingsPath),
              "[SQL]\nbackup=0\nSERVER=srv\n\n[DEBUG]\nPriorita=9\nExtra=1\n\n[AUTOSTART]\nUSER=sa\n");
    EXPECT_EQ(readSetting(t.ctx, "SQL", "SERVER"), "srv");
}

// A missing key already reads as empty, so writing an empty value counts as no change: no file is
// created and no bare "SERVER=" line is added.
TEST(IniFileTest, WriteOfAnEmptyValueForAMissingKeyChangesNothing)
{
    TestContext t;
    _WriteIni(t.ctx, "SQL", "SERVER", "", t.ctx.state.settingsPath);
    EXPECT_FALSE(std::filesystem::exists(t.ctx.state.settingsPath));
    t.setIni("[SQL]\r\nbackup=0\r\n");
    _WriteIni(t.ctx, "SQL", "SERVER", "", t.ctx.state.settingsPath);
    EXPECT_EQ(readFile(t.ctx.state.settingsPath), "[SQL]\r\nbackup=0\r\n");
}

// Adding a section first ends the open last line and puts a blank line after it. The new last
// line, USER=sa, is then left unterminated, as the old one was.
TEST(IniFileTest, WriteKeepsByteOrderMarkAndUnterminatedLastLine)
{
    TestContext t;
    t.setIni("\xEF\xBB\xBF[SQL]\r\nSERVER=old");
    _WriteIni(t.ctx, "SQL", "SERVER", "new", t.ctx.state.settingsPath);
    EXPECT_EQ(readFile(t.ctx.state.settingsPath), "\xEF\xBB\xBF[SQL]\r\nSERVER=new");
    _WriteIni(t.ctx, "AUTOSTART", "USER", "sa", t.ctx.state.settingsPath);
    EXPECT_EQ(readFile(t.ctx.state.settingsPath), "\xEF\xBB\xBF[SQL]\r\nSERVER=new\r\n\r\n[AUTOSTART]\r\nUSER=sa");
}

// With no existing line ends to follow, a new file gets \r\n.
TEST(IniFileTest, WriteCreatesMissingFile)
{
    TestContext t;
    _WriteIni(t.ctx, "SQL", "SERVER", "srv", t.ctx.state.settingsPath);
    EXPECT_EQ(readFile(t.ctx.state.settingsPath), "[SQL]\r\nSERVER=srv\r\n");
}

// --- rewrites that lose nothing ---

namespace fs = std::filesystem;

// Test files are made with a known process mask, so that a rewrite that fell back to the
// default mode shows.
class IniRewriteTest : public testing::Test {
  protected:
    // Under mask 022 a file created with the usual 0666 comes out as 0644, which differs from the
    // 0600 set in the private file test. The mask belongs to the whole process, so TearDown must
    // put the old one back for later tests.
    void SetUp() override { m_oldMask = ::umask(022); }
    void TearDown() override { ::umask(m_oldMask); }

    TestContext t;

  private:
    mode_t m_oldMask = 0;
};

TEST_F(IniRewriteTest, ExistingFileThatCannotBeReadIsLeftAloneAndTheReasonLogged)
{
    // Reading a folder fails however privileged the test is: a link to one stands for a
    // settings file that exists but cannot be read.
    const fs::path folder = fs::path(t.ctx.state.FTemp) / "not-a-file";
    fs::create_directory(folder);
    const std::string &ini = t.ctx.state.settingsPath;
    fs::create_symlink(folder, ini);

    // The result is true even though the key was not saved; the log line checked below is what
    // tells of the failure.
    EXPECT_TRUE(_WriteIni(t.ctx, "SQL", "SERVER", "new", ini));

    EXPECT_TRUE(fs::is_symlink(ini));
    EXPECT_TRUE(fs::is_directory(folder));
    // The temporary file is looked for beside the link's target, where a rewrite that follows the
    // link would put it.
    EXPECT_FALSE(fs::exists(folder.string() + ".tmp"));
    EXPECT_NE(t.runLog().find("Nelze přečíst soubor " + ini), std::string::npos) << t.runLog();
}

TEST_F(IniRewriteTest, PrivateFileStaysPrivate)
{
    const std::string &ini = t.ctx.state.settingsPath;
    writeFile(ini, "[AUTOSTART]\r\nPASSWORD=secret\r\n");
    fs::permissions(ini, fs::perms::owner_read | fs::perms::owner_write);

    _WriteIni(t.ctx, "AUTOSTART", "USER", "sa", ini);

    EXPECT_EQ(readFile(ini), "[AUTOSTART]\r\nPASSWORD=secret\r\nUSER=sa\r\n");
    EXPECT_EQ(fs::status(ini).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

// The id 4321 differs from root's 0, so a replacement file left with its creator as owner would
// show.
TEST_F(IniRewriteTest, OwnerIsKeptWhereThePrivilegeAllowsIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only a privileged process may give a file away";
    const std::string &ini = t.ctx.state.settingsPath;
    writeFile(ini, "[SQL]\r\nSERVER=old\r\n");
    ASSERT_EQ(::chown(ini.c_str(), 4321, 4321), 0);

    _WriteIni(t.ctx, "SQL", "SERVER", "new", ini);

    struct stat after {};
    ASSERT_EQ(::stat(ini.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, 4321u);
    EXPECT_EQ(after.st_gid, 4321u);
    EXPECT_EQ(readFile(ini), "[SQL]\r\nSERVER=new\r\n");
}

// The link's text is relative to the folder holding the link, not to the working directory, so the
// rewrite has to resolve it from there. Renaming a new file over the link itself would leave the
// shared file with the old value.
TEST_F(IniRewriteTest, LinkStaysALinkAndItsTargetGetsTheChange)
{
    const fs::path shared = fs::path(t.ctx.state.FTemp) / "shared" / "settings.ini";
    fs::create_directory(shared.parent_path());
    writeFile(shared, "[SQL]\r\nSERVER=old\r\nbackup=0\r\n");
    const std::string &ini = t.ctx.state.settingsPath;
    fs::create_symlink(fs::path("shared") / "settings.ini", ini); // relative, as admins write them

    _WriteIni(t.ctx, "SQL", "SERVER", "new", ini);

    EXPECT_TRUE(fs::is_symlink(ini));
    EXPECT_EQ(readFile(shared), "[SQL]\r\nSERVER=new\r\nbackup=0\r\n");
    EXPECT_EQ(readSetting(t.ctx, "SQL", "SERVER"), "new");
}

} // namespace
} // namespace zuna
