// Files on Windows: UTF-8 paths opened wide; the rewrite replaces the target of a link.
#include "foundation/file_io.h"

#include "foundation/utf8_path.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <utility>

namespace zuna {

namespace fs = std::filesystem;

namespace {

std::wstring wideMode(const char *mode)
{
    std::wstring wide;
    for (const char *c = mode; *c; ++c)
        wide.push_back(static_cast<wchar_t>(*c));
    return wide;
}

std::string lastErrorText(const std::string &what)
{
    return what + ": error " + std::to_string(GetLastError());
}

// A temporary file of this writer alone, beside the target so that the rename stays on one
// volume: another process or thread saving the same file at once never writes into it.
std::expected<std::pair<HANDLE, fs::path>, std::string> createTemp(const fs::path &target)
{
    static std::atomic<unsigned> counter{0};
    const std::wstring stem = target.wstring() + L"." + std::to_wstring(GetCurrentProcessId()) + L".";
    constexpr int kAttempts = 100; // names left by a writer that crashed under a reused id
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        fs::path temp = stem + std::to_wstring(counter.fetch_add(1, std::memory_order_relaxed)) + L".tmp";
        HANDLE handle = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE)
            return std::pair{handle, std::move(temp)};
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            return std::unexpected(lastErrorText(utf8String(temp)));
    }
    return std::unexpected(utf8String(stem) + "*.tmp: cannot be created");
}

bool writeAll(HANDLE handle, std::string_view content)
{
    while (!content.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(content.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(handle, content.data(), chunk, &written, nullptr) || written == 0)
            return false;
        content.remove_prefix(written);
    }
    return true;
}

// ReplaceFileW keeps the original's attributes and access rights. Another writer's rename,
// or a reader that has the target open for a moment, can stand in the way: tried again for
// about a second, since on a loaded machine two busy writers can hold each other off longer
// than a few hundred milliseconds.
bool moveIntoPlace(const fs::path &temp, const fs::path &target)
{
    constexpr DWORD kAttempts = 60;
    for (DWORD attempt = 1;; ++attempt) {
        std::error_code ec;
        if (fs::exists(target, ec)) {
            if (ReplaceFileW(target.c_str(), temp.c_str(), nullptr, 0, nullptr, nullptr))
                return true;
        } else if (MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
            return true;
        }
        const DWORD code = GetLastError();
        const bool passing = code == ERROR_SHARING_VIOLATION || code == ERROR_ACCESS_DENIED ||
                             code == ERROR_LOCK_VIOLATION || code == ERROR_FILE_NOT_FOUND ||
                             code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS ||
                             code == ERROR_UNABLE_TO_MOVE_REPLACEMENT || code == ERROR_UNABLE_TO_REMOVE_REPLACED;
        if (!passing || attempt == kAttempts) {
            SetLastError(code);
            return false;
        }
        Sleep(std::min<DWORD>(attempt, 20));
    }
}

} // namespace

namespace {

std::int64_t fileTimeNs(const FILETIME &t)
{
    const std::uint64_t ticks = (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    return static_cast<std::int64_t>(ticks) * 100;
}

} // namespace

std::optional<FileIdentity> fileIdentity(const std::string &path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(utf8Path(path).c_str(), GetFileExInfoStandard, &data))
        return std::nullopt;
    FileIdentity identity;
    identity.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    identity.modifiedNs = fileTimeNs(data.ftLastWriteTime);
    identity.changedNs = fileTimeNs(data.ftCreationTime);
    return identity;
}

HeldFile::HeldFile(std::string path) : m_path(std::move(path)) {}

HeldFile::~HeldFile() = default;

void HeldFile::release()
{
    m_readIdentity.reset();
}

std::expected<std::optional<std::string>, std::string> HeldFile::reload()
{
    release();
    const std::optional<FileIdentity> before = fileIdentity(m_path);
    auto text = readWholeFile(m_path);
    if (!text)
        return std::unexpected(m_path + ": " + text.error());
    // A version that changed while it was read has no identity: it is read again next time.
    if (*text && before && fileIdentity(m_path) == before)
        m_readIdentity = before;
    return text;
}

std::optional<FileIdentity> HeldFile::current() const
{
    return fileIdentity(m_path);
}

std::int64_t fileClockNowNs()
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return fileTimeNs(now);
}

std::FILE *openFile(const std::string &path, const char *mode)
{
    detail::countFileOpen();
    return _wfopen(utf8Path(path).c_str(), wideMode(mode).c_str());
}

std::expected<bool, std::string> replaceFileContentIf(const std::string &path, std::string_view content,
                                                      const std::function<bool()> &unchanged)
{
    std::error_code ec;
    fs::path target = utf8Path(path);
    if (fs::is_symlink(fs::symlink_status(target, ec))) {
        target = fs::canonical(target, ec);
        if (ec)
            return std::unexpected(path + ": " + ec.message());
    }
    auto temp = createTemp(target);
    if (!temp)
        return std::unexpected(temp.error());
    const auto &[handle, tempPath] = *temp;
    const bool written = writeAll(handle, content) && FlushFileBuffers(handle);
    const bool closed = CloseHandle(handle) != 0;
    if (!written || !closed) {
        const std::string why = lastErrorText(utf8String(tempPath));
        DeleteFileW(tempPath.c_str());
        return std::unexpected(why);
    }
    if (unchanged && !unchanged()) {
        DeleteFileW(tempPath.c_str());
        return false;
    }
    if (!moveIntoPlace(tempPath, target)) {
        const std::string why = lastErrorText(utf8String(target));
        DeleteFileW(tempPath.c_str());
        return std::unexpected(why);
    }
    return true;
}

std::expected<void, std::string> replaceFileContent(const std::string &path, std::string_view content)
{
    auto replaced = replaceFileContentIf(path, content, {});
    if (!replaced)
        return std::unexpected(replaced.error());
    return {};
}

std::optional<std::string> rewriteRefusal(const std::string &path)
{
    const DWORD attributes = GetFileAttributesW(utf8Path(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        return "soubor je jen pro čtení";
    return std::nullopt;
}

} // namespace zuna
