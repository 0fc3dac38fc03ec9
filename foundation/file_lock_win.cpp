// File locks on Windows: LockFileEx on the whole lock file, let go when the handle closes.
#include "foundation/file_lock.h"

#include "foundation/utf8_path.h"

#include <windows.h>

namespace zuna::detail {

namespace {

std::string errorText(DWORD code)
{
    return "error " + std::to_string(code);
}

HANDLE openShared(const std::wstring &path, DWORD access)
{
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

std::expected<std::intptr_t, std::string> openLockFile(const std::string &path)
{
    const std::wstring wide = utf8Path(path).wstring();
    HANDLE handle = openShared(wide, GENERIC_READ | GENERIC_WRITE);
    // A lock file another user made may be ours to read only; LockFileEx needs no more.
    if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED)
        handle = openShared(wide, GENERIC_READ);
    if (handle == INVALID_HANDLE_VALUE)
        return std::unexpected(path + ": " + errorText(GetLastError()));
    return reinterpret_cast<std::intptr_t>(handle);
}

std::expected<bool, std::string> tryLockFile(std::intptr_t handle)
{
    OVERLAPPED whole{};
    if (LockFileEx(reinterpret_cast<HANDLE>(handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                   MAXDWORD, &whole))
        return true;
    const DWORD code = GetLastError();
    if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING)
        return false;
    return std::unexpected(errorText(code));
}

void closeLockFile(std::intptr_t handle)
{
    // Closing lets go too, but only when the system gets to it: unlock first.
    OVERLAPPED whole{};
    UnlockFileEx(reinterpret_cast<HANDLE>(handle), 0, MAXDWORD, MAXDWORD, &whole);
    CloseHandle(reinterpret_cast<HANDLE>(handle));
}

} // namespace zuna::detail
