// Deleting under Windows rules: read-only files, and junctions that must not be followed.
#include "platform/child_process.h"
#include "platform/file_delete.h"
#include "foundation/utf8_path.h"
#include "foundation/win_command_line.h"
#include "tests/support/test_context.h"

#include <windows.h>

#include <winioctl.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace zuna::test {
namespace {

namespace fs = std::filesystem;

// Makes a junction (mount point) at link pointing to target, as "mklink /J" does.
bool makeJunction(const fs::path &link, const fs::path &target)
{
    if (!CreateDirectoryW(link.c_str(), nullptr))
        return false;
    HANDLE h = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    const std::wstring substitute = L"\\??\\" + fs::absolute(target).wstring();
    const std::wstring print = fs::absolute(target).wstring();
    // Mount-point reparse data: header, four offsets/lengths, then both names with their NULs.
    const std::size_t namesBytes = (substitute.size() + 1 + print.size() + 1) * sizeof(wchar_t);
    std::vector<BYTE> buffer(8 + 8 + namesBytes);
    auto put16 = [&](std::size_t at, std::size_t value) {
        buffer[at] = static_cast<BYTE>(value & 0xff);
        buffer[at + 1] = static_cast<BYTE>((value >> 8) & 0xff);
    };
    *reinterpret_cast<DWORD *>(buffer.data()) = IO_REPARSE_TAG_MOUNT_POINT;
    put16(4, 8 + namesBytes);                                  // ReparseDataLength
    put16(8, 0);                                               // SubstituteNameOffset
    put16(10, substitute.size() * sizeof(wchar_t));            // SubstituteNameLength
    put16(12, (substitute.size() + 1) * sizeof(wchar_t));      // PrintNameOffset
    put16(14, print.size() * sizeof(wchar_t));                 // PrintNameLength
    std::memcpy(buffer.data() + 16, substitute.c_str(), (substitute.size() + 1) * sizeof(wchar_t));
    std::memcpy(buffer.data() + 16 + (substitute.size() + 1) * sizeof(wchar_t), print.c_str(),
                (print.size() + 1) * sizeof(wchar_t));
    DWORD returned = 0;
    const BOOL ok = DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, buffer.data(), static_cast<DWORD>(buffer.size()),
                                    nullptr, 0, &returned, nullptr);
    CloseHandle(h);
    return ok != 0;
}

using UnixNameFn = char *(__cdecl *)(const wchar_t *);

// Wine 8 cannot make junctions (ERROR_NOT_SUPPORTED) but shows a host symbolic link as a
// reparse point: make one of those through the host's ln, for the same test.
bool makeHostLinkUnderWine(const fs::path &link, const fs::path &target)
{
    auto unixName = reinterpret_cast<UnixNameFn>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!unixName)
        return false;
    char *unixLink = unixName(link.c_str());
    char *unixTarget = unixName(target.c_str());
    if (!unixLink || !unixTarget)
        return false;
    const std::string commandLine =
        joinArguments({"start.exe", "/wait", "/unix", "/bin/ln", "-s", unixTarget, unixLink});
    HeapFree(GetProcessHeap(), 0, unixLink);
    HeapFree(GetProcessHeap(), 0, unixTarget);
    auto child = createProcess("", commandLine, "");
    if (!child || child->waitForExit() != 0)
        return false;
    for (int i = 0; i < 50 && !fs::exists(link); ++i) // start /wait returns when ln has ended
        Sleep(20);
    return (GetFileAttributesW(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

TEST(WindowsDeleteFileTest, DeletesAReadOnlyFile)
{
    TestContext t;
    const fs::path file = t.dir.path() / utf8Path("jen ke čtení.txt");
    writeFile(file, "x");
    ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    EXPECT_TRUE(_DeleteFile(t.ctx, utf8String(file)));
    EXPECT_FALSE(fs::exists(file));
}

TEST(WindowsDeleteTreeTest, JunctionInsideIsRemovedAndItsTargetSurvives)
{
    TestContext t;
    const fs::path outside = t.dir.path() / "outside";
    fs::create_directory(outside);
    writeFile(outside / "keep.txt", "keep");
    const fs::path folder = t.dir.path() / utf8Path("strom ž");
    fs::create_directory(folder);
    writeFile(folder / "a.txt", "a");
    const bool junction = makeJunction(folder / "junction", outside);
    if (!junction) {
        const DWORD error = GetLastError();
        RemoveDirectoryW((folder / "junction").c_str());
        if (!makeHostLinkUnderWine(folder / "junction", outside))
            GTEST_SKIP() << "this Windows cannot make a junction (error " << error << ")";
    }
    ASSERT_TRUE(fs::exists(folder / "junction" / "keep.txt")) << "the link does not lead to its target";

    const bool deleted = _DeleteTree(t.ctx, utf8String(folder));
    EXPECT_TRUE(fs::exists(outside / "keep.txt")) << "the tree was followed through the link";
    EXPECT_FALSE(fs::exists(folder / "a.txt"));
    // Wine cannot remove a host link to a folder at all; a real junction must go.
    if (junction) {
        EXPECT_TRUE(deleted);
        EXPECT_FALSE(fs::exists(folder / "junction"));
    }
}

} // namespace
} // namespace zuna::test
