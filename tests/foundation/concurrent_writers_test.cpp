// Writers of one file at once: two processes rewriting the same file each put a whole text of
// their own in place and leave no temporary file; the file lock keeps out every other holder.
#include "foundation/file_io.h"
#include "foundation/file_lock.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace zuna {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Text number n of writer w: a head that names it, then a body whose length and letter tell
// both, so that a text mixed from two writes or cut short shows.
std::string textOf(int writer, int n)
{
    const std::size_t length = 3000 + static_cast<std::size_t>(n % 7) * 5000 + static_cast<std::size_t>(writer);
    return std::to_string(writer) + ' ' + std::to_string(n) + '\n' + std::string(length, static_cast<char>('a' + writer));
}

bool isWholeText(const std::string &text)
{
    int writer = -1, n = -1;
    if (std::sscanf(text.c_str(), "%d %d", &writer, &n) != 2 || writer < 0 || writer > 1 || n < 0)
        return false;
    return text == textOf(writer, n);
}

// Writes the texts of one writer; after each, what the file holds must be someone's whole text.
int writeMany(const std::string &path, int writer, int count)
{
    int faults = 0;
    for (int n = 0; n < count; ++n) {
        if (!replaceFileContent(path, textOf(writer, n)))
            ++faults;
        if (!isWholeText(readWholeFile(path).value_or(std::nullopt).value_or("")))
            ++faults;
    }
    return faults;
}

TEST(ConcurrentWritersTest, TwoProcessesRewritingOneFileLeaveWholeTextsAndNoTemporaries)
{
    test::TempDir dir;
    const std::string path = dir.file("setupzuna.ini");
    constexpr int kWrites = 60;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(writeMany(path, 1, kWrites) == 0 ? 0 : 1);
    const int parentFaults = writeMany(path, 0, kWrites);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);

    EXPECT_EQ(parentFaults, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other writer met a fault";
    EXPECT_TRUE(isWholeText(test::readFile(path)));
    std::vector<std::string> left;
    for (const auto &entry : fs::directory_iterator(dir.path()))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"setupzuna.ini"});
}

TEST(ConcurrentWritersTest, FailedRewriteLeavesNoTemporary)
{
    // A folder in the target's place: the rename over it fails after the text is written.
    test::TempDir dir;
    const std::string path = dir.file("history.json");
    fs::create_directory(path);
    EXPECT_FALSE(replaceFileContent(path, "text"));
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto &entry : fs::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 1u);
}

TEST(ConcurrentWritersTest, LockKeepsOutEveryOtherHolderUntilReleased)
{
    test::TempDir dir;
    const std::string path = dir.file("setupzuna.json.lock");
    auto first = lockFile(path, 0ms);
    ASSERT_TRUE(first) << first.error();

    // Another open in the same process is another holder too.
    const auto second = lockFile(path, 20ms);
    ASSERT_FALSE(second);
    EXPECT_NE(second.error().find(path), std::string::npos) << second.error();

    FileLock moved = std::move(*first);
    EXPECT_TRUE(moved.held());
    EXPECT_FALSE(lockFile(path, 0ms));
    moved = FileLock();
    EXPECT_TRUE(lockFile(path, 0ms));
    EXPECT_TRUE(fs::exists(path)) << "the lock file stays";
}

TEST(ConcurrentWritersTest, LockHeldByAnotherProcessIsWaitedFor)
{
    test::TempDir dir;
    const std::string path = dir.file("setupzuna.json.lock");
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        ::close(release[1]);
        auto held = lockFile(path, 0ms);
        char signal = held ? '1' : '0';
        (void)!::write(ready[1], &signal, 1);
        (void)!::read(release[0], &signal, 1); // holds until the parent closes its end
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    char signal = 0;
    ASSERT_EQ(::read(ready[0], &signal, 1), 1);
    ASSERT_EQ(signal, '1');
    EXPECT_FALSE(lockFile(path, 0ms)) << "held by the other process";
    ::close(release[1]);
    // The other process lets go when it ends; a wait long enough for that takes the lock.
    EXPECT_TRUE(lockFile(path, 10s));
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
}

TEST(ConcurrentWritersTest, LockFileThatCannotBeMadeGivesTheReason)
{
    test::TempDir dir;
    const std::string path = (dir.path() / "chybí" / "a.lock").string();
    const auto lock = lockFile(path, 0ms);
    ASSERT_FALSE(lock);
    EXPECT_NE(lock.error().find(path), std::string::npos) << lock.error();
}

} // namespace
} // namespace zuna
