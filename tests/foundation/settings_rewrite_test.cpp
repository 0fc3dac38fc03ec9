// Rewrites of a settings file while others write it too: other processes saving other keys,
// an editor that truncates and writes in place, a file that is read-only or another user's.
#include "foundation/file_io.h"
#include "foundation/ini_file.h"
#include "tests/support/test_context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace zuna {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::readFile;
using test::TestContext;
using test::writeFile;

constexpr int kRewrites = 100;

std::string key(char writer, int n)
{
    return std::string("KEY_") + writer + "_" + std::to_string(n);
}

// Writes key(writer, 0..count-1) one rewrite each.
void writeKeys(Context &ctx, const std::string &path, char writer, int count)
{
    for (int n = 0; n < count; ++n)
        _WriteIni(ctx, "SQL", key(writer, n), std::to_string(n), path);
}

int missingKeys(const std::string &path, char writer, int count)
{
    int missing = 0;
    for (int n = 0; n < count; ++n)
        missing += _ReadIni("SQL", key(writer, n), path) != std::to_string(n);
    return missing;
}

TEST(SettingsRewriteTest, TwoProcessesRewritingDifferentKeysLoseNone)
{
    TestContext t;
    const std::string &path = t.ctx.state.settingsPath;
    writeFile(path, "[SQL]\r\nSERVER=srv\r\n");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        writeKeys(t.ctx, path, 'B', kRewrites);
        ::_exit(0);
    }
    writeKeys(t.ctx, path, 'A', kRewrites);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    EXPECT_EQ(missingKeys(path, 'A', kRewrites), 0);
    EXPECT_EQ(missingKeys(path, 'B', kRewrites), 0);
    EXPECT_EQ(_ReadIni("SQL", "SERVER", path), "srv");
    EXPECT_EQ(t.runLog().find("Nelze zapsat"), std::string::npos) << t.runLog();
}

// An editor's save in place: truncate, a pause, then the whole text again (with a change of
// its own), over and over while the program rewrites SERVER.
TEST(SettingsRewriteTest, AnEditorSavingInPlaceLosesNoOtherKey)
{
    TestContext t;
    const std::string &path = t.ctx.state.settingsPath;
    std::string others = "[DEBUG]\r\nPriorita=9\r\n[SQL]\r\nSERVER=srv\r\nBEZVLAKNA=1\r\nbackup=0\r\n"
                         "[AUTOSTART]\r\nUSER=sa\r\nzuna_path=/opt/zuna/start\r\n";
    writeFile(path, others);
    readSetting(t.ctx, "SQL", "SERVER"); // the program has read its settings, as at start-up

    std::atomic<bool> stop = false;
    std::thread editor([&] {
        for (int save = 0; !stop; ++save) {
            const std::string text = readFile(path);
            const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
            if (fd < 0)
                continue;
            std::this_thread::sleep_for(save % 2 ? 5ms : 0ms);
            (void)!::write(fd, text.data(), text.size());
            ::close(fd);
            std::this_thread::sleep_for(1ms);
        }
    });
    for (int n = 0; n < kRewrites; ++n)
        _WriteIni(t.ctx, "SQL", "SERVER", "srv" + std::to_string(n), path);
    stop = true;
    editor.join();

    for (const auto &[section, name, value] : {std::tuple{"DEBUG", "Priorita", "9"}, {"SQL", "BEZVLAKNA", "1"},
                                               {"SQL", "backup", "0"}, {"AUTOSTART", "USER", "sa"},
                                               {"AUTOSTART", "zuna_path", "/opt/zuna/start"}})
        EXPECT_EQ(_ReadIni(section, name, path), value) << section << " " << name << "\n" << readFile(path);
}

const char *const kReadText = "[SQL]\r\nSERVER=old\r\nbackup=0\r\n";

// The program has read kReadText from its settings file, which then reads empty (an editor
// between its truncate and its write).
void readThenEmptied(TestContext &t)
{
    writeFile(t.ctx.state.settingsPath, kReadText);
    readSetting(t.ctx, "SQL", "SERVER");
    writeFile(t.ctx.state.settingsPath, "");
}

// A file that reads empty (an editor between truncate and write) is read again before the
// rewrite: the text that arrives a moment later is the one rewritten.
TEST(SettingsRewriteTest, AFileReadEmptyIsReadAgainBeforeTheRewrite)
{
    TestContext t;
    const std::string &path = t.ctx.state.settingsPath;
    const std::string text = kReadText;
    readThenEmptied(t);
    std::thread editor([&] {
        std::this_thread::sleep_for(15ms);
        const int fd = ::open(path.c_str(), O_WRONLY);
        (void)!::write(fd, text.data(), text.size());
        ::close(fd);
    });
    _WriteIni(t.ctx, "SQL", "SERVER", "new", path);
    editor.join();
    EXPECT_EQ(readFile(path), "[SQL]\r\nSERVER=new\r\nbackup=0\r\n");
}

// An editor that holds the file empty and keeps writing it for longer than the program waits:
// the program gives the key up rather than write a file that holds only its own key.
TEST(SettingsRewriteTest, AFileStillEmptyAndStillWrittenAfterTheWaitIsNotRewritten)
{
    TestContext t;
    const std::string &path = t.ctx.state.settingsPath;
    readThenEmptied(t);
    std::atomic<bool> stop = false;
    std::atomic<bool> lostKeys = false;
    std::thread editor([&] {
        while (!stop) {
            const std::string now = readFile(path);
            lostKeys = lostKeys || (!now.empty() && now.find("backup=0") == std::string::npos);
            ::close(::open(path.c_str(), O_WRONLY | O_TRUNC)); // still being written: empty, touched
            std::this_thread::sleep_for(20ms);
        }
    });
    _WriteIni(t.ctx, "SQL", "SERVER", "new", path);
    stop = true;
    editor.join();
    EXPECT_FALSE(lostKeys) << "a file with only the program's key was written";
    EXPECT_NE(t.runLog().find("stále mění"), std::string::npos) << t.runLog();
}

TEST(SettingsRewriteTest, AFileChangedBeforeTheRenameIsNotReplaced)
{
    TestContext t;
    const std::string path = t.dir.file("settings.ini");
    writeFile(path, "old");
    const auto replaced = replaceFileContentIf(path, "new", [] { return false; });
    ASSERT_TRUE(replaced) << replaced.error();
    EXPECT_FALSE(*replaced);
    EXPECT_EQ(readFile(path), "old");
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto &entry : fs::directory_iterator(t.dir.path()))
        entries += entry.path().extension() == ".tmp";
    EXPECT_EQ(entries, 0u) << "the temporary file is gone";
}

TEST(SettingsRewriteTest, AReadOnlyFileIsNotRewritten)
{
    TestContext t;
    const std::string &path = t.ctx.state.settingsPath;
    writeFile(path, "[SQL]\r\nSERVER=old\r\n");
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    _WriteIni(t.ctx, "SQL", "SERVER", "new", path);
    EXPECT_EQ(readFile(path), "[SQL]\r\nSERVER=old\r\n");
    EXPECT_NE(t.runLog().find("soubor je jen pro čtení"), std::string::npos) << t.runLog();
}

// Run as another user than the file's owner (root's file, writable by all): the file is
// left as it is rather than replaced by one that user owns.
TEST(SettingsRewriteTest, AnotherUsersFileIsLeftAsItIs)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    TestContext t;
    // The other user reaches the file: the test folder may be passed through.
    fs::permissions(t.dir.path(), fs::perms::others_exec | fs::perms::group_exec, fs::perm_options::add);
    const fs::path folder = t.dir.path() / "shared";
    fs::create_directory(folder);
    fs::permissions(folder, fs::perms::all);
    const std::string path = (folder / "setupzuna.ini").string();
    writeFile(path, "[SQL]\r\nSERVER=old\r\n");
    fs::permissions(path, fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec));
    t.ctx.state.settingsPath = path;

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        // The file is readable to this user: only the owner rule can stop the rewrite.
        ::_exit(readWholeFile(path) ? (_WriteIni(t.ctx, "SQL", "SERVER", "new", path), 0) : 3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, 0u);
    EXPECT_EQ(readFile(path), "[SQL]\r\nSERVER=old\r\n");
}

} // namespace
} // namespace zuna
