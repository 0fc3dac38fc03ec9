// Writers of one file on Windows: rewrites by two processes at once each put a whole text in
// place (ReplaceFileW over a file, a move where there is none) and leave no temporary file;
// the lock file keeps out a second holder until the first lets go.
#include "foundation/file_io.h"
#include "foundation/file_lock.h"
#include "foundation/utf8_path.h"
#include "services/process_pipe.h"
#include "tests/support/temp_dir.h"
#include "tests/windows/child_role.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace zuna::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A whole text of one writer: one letter throughout, of a length that writer uses.
bool isWholeText(const std::string &text)
{
    return text.size() >= 1000 && (text.size() - 1000) % 97 == 0 && text.find_first_not_of(text[0]) == std::string::npos;
}

std::vector<std::string> folderEntries(const fs::path &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.push_back(utf8String(entry.path().filename()));
    return names;
}

TEST(WindowsFileWritersTest, TwoProcessesRewritingOneFileLeaveAWholeTextAndNoTemporaries)
{
    TempDir dir;
    const fs::path folder = dir.path() / utf8Path("Složka žluťoučká");
    fs::create_directory(folder);
    const std::string path = utf8String(folder / "setupzuna.ini");
    constexpr int kWrites = 30;

    std::expected<services::ProcessOutput, std::string> other;
    std::thread otherProcess([&] { other = services::runProcess(selfPath(), {"--rewrite", path, "b", std::to_string(kWrites)}); });
    int faults = 0;
    for (int n = 0; n < kWrites; ++n) {
        faults += replaceFileContent(path, std::string(1000 + static_cast<std::size_t>(n) * 97, 'a')) ? 0 : 1;
        faults += isWholeText(readFile(utf8Path(path))) ? 0 : 1;
    }
    otherProcess.join();

    EXPECT_EQ(faults, 0);
    ASSERT_TRUE(other.has_value()) << other.error();
    EXPECT_EQ(other->exitCode, 0) << "rewrites that failed in the other process";
    EXPECT_TRUE(isWholeText(readFile(utf8Path(path))));
    // Ours are named after the target. Wine's own ReplaceFileW moves the old file to an
    // "rf*.tmp" of its own first and cannot remove it while the other process reads it.
    for (const std::string &name : folderEntries(folder))
        EXPECT_TRUE(name == "setupzuna.ini" || !name.starts_with("setupzuna.ini")) << name;
    EXPECT_TRUE(fs::exists(utf8Path(path)));
}

TEST(WindowsFileWritersTest, LockKeepsOutASecondHolderUntilReleased)
{
    TempDir dir;
    const std::string path = utf8String(dir.path() / utf8Path("historie žluťoučká.lock"));
    auto first = lockFile(path, 0ms);
    ASSERT_TRUE(first) << first.error();
    const auto second = lockFile(path, 20ms);
    ASSERT_FALSE(second);
    EXPECT_NE(second.error().find(path), std::string::npos) << second.error();
    *first = FileLock();
    EXPECT_TRUE(lockFile(path, 0ms));
}

} // namespace
} // namespace zuna::test
