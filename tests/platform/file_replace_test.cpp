// Moving a file into place whole, also from another file system.
#include "platform/file_replace.h"

#include "tests/support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace zuna {
namespace {

namespace fs = std::filesystem;

// Calls moveFileWhole on real files, once from another file system and once into a missing folder.
// After success the source must be gone and the target folder must hold nothing but the new file;
// after failure the source must be intact. folderNames sorts its list because directory order is
// unspecified.
std::vector<std::string> folderNames(const fs::path &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool sameFileSystem(const fs::path &a, const fs::path &b)
{
    struct stat sa {}, sb {};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

TEST(MoveFileWholeTest, AcrossFileSystemsTheCopyIsRenamedInAndTheSourceRemoved)
{
    test::TempDir target;
    const fs::path shm = "/dev/shm";
    if (!fs::is_directory(shm) || sameFileSystem(shm, target.path()))
        GTEST_SKIP() << "no second file system";
    // /dev/shm is shared by all processes, so the process id keeps parallel runs apart.
    const fs::path source = shm / ("zuna_move_test_" + std::to_string(getpid()) + ".bak");
    // 3 MiB and 17 bytes, 3145745 in all: a copy in blocks of a power of two ends with a partial
    // block, which must arrive too.
    const std::string content(3 * 1024 * 1024 + 17, 'b');
    test::writeFile(source, content);
    test::writeFile(target.path() / "zIvuz_Demo.bak", "older");

    const auto moved = moveFileWhole(source, target.path() / "zIvuz_Demo.bak");

    ASSERT_TRUE(moved) << moved.error();
    EXPECT_EQ(test::readFile(target.path() / "zIvuz_Demo.bak"), content);
    EXPECT_FALSE(fs::exists(source));
    // A temporary copy left behind would appear here as a second name.
    EXPECT_THAT(folderNames(target.path()), testing::ElementsAre("zIvuz_Demo.bak"));
}

TEST(MoveFileWholeTest, FailureKeepsTheSource)
{
    test::TempDir dir;
    test::writeFile(dir.path() / "a.bak", "template");

    const auto moved = moveFileWhole(dir.path() / "a.bak", dir.path() / "chybi" / "a.bak");

    ASSERT_FALSE(moved);
    EXPECT_THAT(moved.error(), testing::HasSubstr("chybi"));
    EXPECT_EQ(test::readFile(dir.path() / "a.bak"), "template");
}

} // namespace
} // namespace zuna
