// Start-up: command-line modes, settings-derived fields, version file, frame lines.
#include "foundation/startup.h"

#include "foundation/build_stamp.h"
#include "foundation/trace_log.h"
#include "tests/support/test_context.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace zuna {
namespace {

using test::TestContext;
using test::writeFile;

// Runs start-up functions on a fresh TestContext and checks what they leave in ctx.state, in
// returned text or in files of the test's own folder. Mode cases set arguments against fixed
// settings, so a result shows which of the two supplied it. Other tests write a settings or
// version file first and then call the loader, which finds it through the context. The last test
// depends on order: the left-over run log is merged before the heading starts a new one.
struct ModeCase {
    std::vector<std::string> arguments;
    bool autoStart;
    bool zunaStart;
    bool sluzbaStart;
    std::string password;
    std::string database;
};

class ReadRunModeTest : public testing::TestWithParam<ModeCase> {};

TEST_P(ReadRunModeTest, SwitchesAndArgumentsFollowTheRules)
{
    const ModeCase &c = GetParam();
    TestContext t;
    t.setIni("[SQL]\r\nSERVER=srv\\I\r\nRei_DATABAZE= zIvuz_ini \r\n[AUTOSTART]\r\nUSER=sa\r\nPASSWORD=iniheslo\r\n");
    t.ctx.state.commandLine = c.arguments;
    readRunMode(t.ctx);
    const SetupState &st = t.ctx.state;
    EXPECT_EQ(st.FAutoStart, c.autoStart);
    EXPECT_EQ(st.FZunaStart, c.zunaStart);
    EXPECT_EQ(st.FSluzbaStart, c.sluzbaStart);
    // A command-line password keeps its blanks (" heslo " stays as typed) while the database name
    // is trimmed; a password of blanks alone counts as missing and gives way to the settings.
    EXPECT_EQ(st.FPassword, c.password);
    EXPECT_EQ(st.FRei_databaze, c.database);
    const bool automatic = c.autoStart || c.zunaStart || c.sluzbaStart;
    EXPECT_EQ(st.TichyRezim, automatic);
    EXPECT_EQ(st.FServer, automatic ? "srv\\I" : "");
    EXPECT_EQ(st.FJmeno, automatic ? "sa" : "");
    EXPECT_EQ(st.FNAZEVINSTAL, c.sluzbaStart ? "ZIVUZ_INSTALC" : "");
}

// The rows fix that switches ignore letter case and need their slash, and that /REINSTAUTO selects
// no automatic mode and takes no password or database.
const ModeCase kModeCases[] = {
    {{}, false, false, false, "", ""},
    {{"/auto", " heslo ", " zIvuz_A "}, true, false, false, " heslo ", "zIvuz_A"},
    {{"/AUTO", "   ", ""}, true, false, false, "iniheslo", "zIvuz_ini"},
    {{"/AUTO"}, true, false, false, "iniheslo", "zIvuz_ini"},
    {{"/ZunaStart", "h", "db"}, false, true, false, "h", "db"},
    {{"/SLUZBASTART", "h", "db"}, false, false, true, "h", "db"},
    {{"/REINSTAUTO", "h", "db"}, false, false, false, "", ""},
    {{"AUTO", "h", "db"}, false, false, false, "", ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, ReadRunModeTest, testing::ValuesIn(kModeCases));

TEST(ReadRunModeTest, OptionsFromSettings)
{
    struct Case {
        const char *ini;
        bool backup;
        bool noService;
        bool noThreads;
    };
    // Just the digits count in these rows: backup is on unless it is 0, the other two are off
    // unless 1, so false, yes and true leave the defaults.
    const Case cases[] = {
        {"", true, false, false},
        {"[SQL]\nbackup=0\nnesluzba=1\nBEZVLAKNA=1\n", false, true, true},
        {"[SQL]\nbackup=false\nnesluzba=yes\nBEZVLAKNA=true\n", true, false, false},
    };
    for (const Case &c : cases) {
        TestContext t;
        t.setIni(c.ini);
        readRunMode(t.ctx);
        EXPECT_EQ(t.ctx.state.FBackupINI, c.backup) << c.ini;
        EXPECT_EQ(t.ctx.state.FNeSluzbaini, c.noService) << c.ini;
        EXPECT_EQ(t.ctx.state.FBezVlakna, c.noThreads) << c.ini;
    }
}

TEST(ParametryLineTest, MasksTheSecondArgumentInAutomaticModesAndAfterReinstauto)
{
    // The argument after the switch becomes five stars whatever its length, and blanks or quotes
    // in it add no quoting to the line.
    EXPECT_EQ(parametryLine("/opt/zuna/setupzuna", {"/sluzbastart", "tajne heslo", "zIvuz_A"}),
              "Parametry /opt/zuna/setupzuna /sluzbastart ***** zIvuz_A");
    EXPECT_EQ(parametryLine("/opt/zuna/setupzuna", {"/reinstAuto", "Ta;jne \"x\"", "db"}),
              "Parametry /opt/zuna/setupzuna /reinstAuto ***** db");
    EXPECT_EQ(parametryLine("/opt/zuna/setupzuna", {"/REINSTAUTO"}), "Parametry /opt/zuna/setupzuna /REINSTAUTO");
    EXPECT_EQ(parametryLine("/opt/zuna/setupzuna", {"/JINE", "x"}), "Parametry /opt/zuna/setupzuna /JINE x");
    EXPECT_EQ(parametryLine("/opt/my dir/setupzuna", {}), "Parametry \"/opt/my dir/setupzuna\"");
}

TEST(StartupTest, VersionFileIsReadWhenPresent)
{
    TestContext t;
    loadVerze(t.ctx);
    EXPECT_TRUE(t.ctx.state.FStringVerze.empty());
    writeFile(t.dir.path() / "verze.txt", "v:2026.10.1 ; 202610260954\r\n");
    loadVerze(t.ctx);
    EXPECT_EQ(t.ctx.state.FStringVerze, (std::vector<std::string>{"v:2026.10.1 ; 202610260954"}));
    // Saved by an editor with a byte order mark, or with other line ends.
    writeFile(t.dir.path() / "verze.txt", "\xEF\xBB\xBFv:2026.10.2 ; 202611010800\rdruha\n\ntreti");
    // The mark is dropped, a lone CR or a lone LF ends a line, the empty line is kept, and this
    // load replaces the earlier list instead of adding to it.
    loadVerze(t.ctx);
    EXPECT_EQ(t.ctx.state.FStringVerze,
              (std::vector<std::string>{"v:2026.10.2 ; 202611010800", "druha", "", "treti"}));
}

// Paths are UTF-8 text everywhere; on Windows a narrow open would read them in the ANSI
// code page and miss the folder.
TEST(StartupTest, ProgramFolderWithCzechLettersKeepsSettingsVersionAndLogs)
{
    TestContext t;
    const std::string folder = (t.dir.path() / "Příliš žluťoučký kůň").string();
    // Going through u8string makes path read the bytes as UTF-8 on every platform, which a plain
    // std::string would not on Windows.
    std::filesystem::create_directory(std::filesystem::path(std::u8string(folder.begin(), folder.end())));
    initProgramFolder(t.ctx.state, folder);
    writeFile(t.ctx.state.settingsPath, "[DEBUG]\r\nPriorita=9\r\n");
    writeFile(folder + "/verze.txt", "v:2026.10.1\r\n");

    loadVerze(t.ctx);
    // Priority 9 is written just when Priorita=9 was read, so finding this line also proves that
    // the settings in the Czech folder were opened.
    _log(t.ctx, "řádek", "9");
    PripojLog(t.ctx);

    EXPECT_EQ(t.ctx.state.FStringVerze, (std::vector<std::string>{"v:2026.10.1"}));
    EXPECT_NE(test::readFile(folder + "/setupzuna.log").find("řádek"), std::string::npos);
}

TEST(StartupTest, KorvenFoldersUnderTheConfiguredRoot)
{
    TestContext t;
    const std::string root = (t.dir.path() / "KORVEN").string();
    // The environment belongs to the whole process, so the variable is removed right after the
    // call and later tests do not see this root.
    setenv("KORVEN_ROOT", root.c_str(), 1);
    createKorvenFolders(t.ctx);
    unsetenv("KORVEN_ROOT");
    EXPECT_EQ(t.ctx.state.FTemp2, root + "/TEMP");
    EXPECT_TRUE(std::filesystem::is_directory(t.ctx.state.FTemp2));
}

TEST(StartupTest, SecondStartMergesTheLeftRunLogBeforeTheHeading)
{
    TestContext t;
    writeFile(t.dir.path() / "setupzunaA.log", "previous run\r\n");
    t.setIni("[DEBUG]\r\nPriorita=9\r\n");
    logConstructorLines(t.ctx);
    PripojLog(t.ctx);
    logRunHeading(t.ctx);

    const std::string all = test::readFile(t.dir.path() / "setupzuna.log");
    EXPECT_EQ(all.rfind("previous run\r\n", 0), 0u);
    EXPECT_NE(all.find(std::string(64, '-')), std::string::npos);
    EXPECT_NE(all.find("Memory - [ Total: "), std::string::npos);
    // The merge deleted the run log, so the seven entries found now were written by logRunHeading.
    const auto texts = t.runLogTexts();
    ASSERT_EQ(texts.size(), 7u);
    EXPECT_EQ(texts[0], "Nová Instalace (setupzuna.exe)");
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(texts[i], "");
    EXPECT_EQ(texts[6], "Verze SETUPZUNA " + std::string(buildStamp()));
    // The stamp differs between builds, so its length is checked: 12 characters of prefix plus 12
    // more make 24.
    EXPECT_EQ(std::string(buildStamp()).size(), std::string("DATECOMPILE:").size() + 12);
}

} // namespace
} // namespace zuna
