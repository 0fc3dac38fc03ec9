// Deleting files and emptying folders.
#include "platform/file_delete.h"

#include "tests/support/test_context.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zuna {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::writeFile;

// Runs _DeleteFile and _DeleteTree on real files, folders and symbolic links in the test context's
// temporary folder, then checks the result, what is left on disk and what the run log holds. The
// tree tests work in a subfolder, so that things beside it can show that the deletion stayed
// inside. A tree's own folder is expected to survive empty, which isEmptyFolder checks. One test
// needs folder permissions to be obeyed; under root it makes the call in a child process that has
// given up its privileges.
bool isEmptyFolder(const fs::path &folder)
{
    // The order matters: is_empty throws on a missing path, while is_directory gives false. A
    // folder that was deleted along with its content therefore fails the check instead of ending
    // the test with an exception.
    return fs::is_directory(folder) && fs::is_empty(folder);
}

class DeleteFileTest : public testing::Test {
  protected:
    test::TestContext t;
};

TEST_F(DeleteFileTest, DeletesReadOnlyFile)
{
    const std::string file = t.dir.file("ro.txt");
    writeFile(file, "x");
    fs::permissions(file, fs::perms::owner_read);

    EXPECT_TRUE(_DeleteFile(t.ctx, file));
    EXPECT_FALSE(fs::exists(file));
    // The file is gone by now, and a missing file gives false. _DeleteTree differs: it gives true
    // for a missing folder.
    EXPECT_FALSE(_DeleteFile(t.ctx, file));
}

TEST_F(DeleteFileTest, DeletesLinkAndLeavesItsTargetAlone)
{
    const fs::path target = t.dir.path() / "target.txt";
    writeFile(target, "keep");
    // Changing permissions through a link changes the target's. With a read-only target, a
    // deletion that first made "link" writable would show up in the permission check at the end.
    fs::permissions(target, fs::perms::owner_read);
    fs::create_symlink(target, t.dir.path() / "link");

    EXPECT_TRUE(_DeleteFile(t.ctx, t.dir.file("link")));

    EXPECT_EQ(readFile(target), "keep");
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read);
}

TEST_F(DeleteFileTest, WritesEntryAndExitLines)
{
    // Must come before the call. The log is compared as a whole, so the failed deletion may add no
    // line of its own between entry and exit.
    t.setIni("[DEBUG]\r\nPriorita=9\r\n");
    _DeleteFile(t.ctx, t.dir.file("missing"));
    const std::vector<std::string> expected = {"Z funkce VQ_Lib._DeleteFile", "K funkce VQ_Lib._DeleteFile"};
    EXPECT_EQ(t.runLogTexts(), expected);
}

class DeleteTreeTest : public testing::Test {
  protected:
    // Gives the path only; the folder does not exist until a test creates it.
    fs::path folder() const { return t.dir.path() / "work"; }
    test::TestContext t;
};

TEST_F(DeleteTreeTest, EmptiesFolderWithReadOnlyFilesAndSubfolders)
{
    fs::create_directories(folder() / "sub" / "deeper");
    fs::create_directories(folder() / "empty");
    writeFile(folder() / "ro.txt", "x");
    writeFile(folder() / "sub" / "a.txt", "a");
    writeFile(folder() / "sub" / "deeper" / "b.txt", "b");
    fs::permissions(folder() / "ro.txt", fs::perms::owner_read);
    // A read-only file two levels down shows that the recursion treats such files as the top level
    // does.
    fs::permissions(folder() / "sub" / "deeper" / "b.txt", fs::perms::owner_read);

    EXPECT_TRUE(_DeleteTree(t.ctx, folder().string()));

    EXPECT_TRUE(isEmptyFolder(folder()));
}

TEST_F(DeleteTreeTest, MissingOrEmptyFolderGivesTrue)
{
    EXPECT_TRUE(_DeleteTree(t.ctx, folder().string()));
    fs::create_directories(folder());
    EXPECT_TRUE(_DeleteTree(t.ctx, folder().string()));
    EXPECT_TRUE(isEmptyFolder(folder()));
}

TEST_F(DeleteTreeTest, RemovesLinksWithoutFollowingThem)
{
    const fs::path outside = t.dir.path() / "outside";
    fs::create_directories(outside);
    writeFile(outside / "keep.txt", "keep");
    fs::create_directories(folder());
    // A check that follows links takes this one for a folder. Descending into it would empty
    // "outside", so the link itself has to be removed.
    fs::create_directory_symlink(outside, folder() / "linked-folder");
    fs::create_symlink(outside / "keep.txt", folder() / "linked-file");

    EXPECT_TRUE(_DeleteTree(t.ctx, folder().string()));

    EXPECT_TRUE(isEmptyFolder(folder()));
    EXPECT_EQ(readFile(outside / "keep.txt"), "keep");
}

// Runs fn without the right to change the folder that holds the tree's subfolder. Root may
// delete anything, so as root fn runs in a child that becomes "nobody"; nullopt when that fails.
std::optional<bool> runWithoutPrivileges(const std::function<bool()> &fn)
{
    // Permissions bind an ordinary user anyway, so fn runs in this process.
    if (geteuid() != 0)
        return fn();
    const pid_t pid = fork();
    if (pid == 0) {
        // The group goes first: once the user id is given up, the process may no longer change its
        // group. Exit code 2 is kept for this failure, apart from fn's 0 and 1.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(2);
        // _exit ends the child without the exit handlers and stream buffers it inherited from the
        // test process. Only the exit code travels back; what fn changes in memory, such as t,
        // stays in the child.
        _exit(fn() ? 0 : 1);
    }
    int status = 0;
    // The test for a failed fork comes first, because waitpid with -1 would wait for any child. A
    // child ended by a signal has no exit code and also gives nullopt.
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) == 2)
        return std::nullopt;
    return WEXITSTATUS(status) == 0;
}

TEST_F(DeleteTreeTest, SubfolderThatCannotBeRemovedGivesFalseAfterEmptyingIt)
{
    const fs::path sub = folder() / "sub";
    fs::create_directories(sub / "inner");
    writeFile(sub / "a.txt", "a");
    writeFile(sub / "inner" / "b.txt", "b");
    // The subfolder's content may go, the subfolder itself may not: its parent is read-only.
    if (geteuid() == 0) {
        // The child runs as another user and needs search permission here to reach the tree at
        // all.
        fs::permissions(t.dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        // The child must own the subfolder and its content to delete inside it. The folder above
        // stays root's, so "sub" itself cannot be unlinked by the child.
        for (const fs::path &p : {sub, sub / "inner", sub / "a.txt", sub / "inner" / "b.txt"})
            ASSERT_EQ(chown(p.c_str(), 65534, 65534), 0);
        fs::permissions(folder(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
    } else {
        fs::permissions(folder(), fs::perms::owner_read | fs::perms::owner_exec);
    }

    const std::optional<bool> result = runWithoutPrivileges([&] { return _DeleteTree(t.ctx, folder().string()); });

    // Restored before any exit from the test, since the skip below returns at once and "sub"
    // cannot be removed while its parent is read-only.
    fs::permissions(folder(), fs::perms::owner_all);
    if (!result)
        GTEST_SKIP() << "cannot give up root's privileges here";
    EXPECT_FALSE(*result);
    EXPECT_TRUE(isEmptyFolder(sub));
}

TEST_F(DeleteTreeTest, WritesEntryAndExitLinesForEachLevel)
{
    fs::create_directories(folder() / "sub");
    writeFile(folder() / "sub" / "a.txt", "a");
    t.setIni("[DEBUG]\r\nPriorita=9\r\n");

    EXPECT_TRUE(_DeleteTree(t.ctx, folder().string()));

    // Calls nest as the folders do: work, then sub, then a.txt, and each exit line follows the
    // lines of what was called inside.
    const std::vector<std::string> expected = {"Z funkce VQ_Lib._DeleteTree", "Z funkce VQ_Lib._DeleteTree",
                                               "Z funkce VQ_Lib._DeleteFile", "K funkce VQ_Lib._DeleteFile",
                                               "K funkce VQ_Lib._DeleteTree", "K funkce VQ_Lib._DeleteTree"};
    EXPECT_EQ(t.runLogTexts(), expected);
}

} // namespace
} // namespace zuna
