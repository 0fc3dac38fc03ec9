// Files on Windows: UTF-8 paths opened wide; the rewrite replaces the target of a link.
#include "foundation/file_io.h"

#include "foundation/utf8_path.h"

#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <io.h>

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

std::expected<void, std::string> replaceFileContent(const std::string &path, std::string_view content)
{
    std::error_code ec;
    fs::path target = utf8Path(path);
    if (fs::is_symlink(fs::symlink_status(target, ec))) {
        target = fs::canonical(target, ec);
        if (ec)
            return std::unexpected(path + ": " + ec.message());
    }
    const fs::path temp = fs::path(target.wstring() + L".tmp");
    std::FILE *out = _wfopen(temp.c_str(), L"wb");
    if (!out)
        return std::unexpected(utf8String(temp) + ": cannot be created");
    const bool written = std::fwrite(content.data(), 1, content.size(), out) == content.size() &&
                         std::fflush(out) == 0 && _commit(_fileno(out)) == 0;
    const bool closed = std::fclose(out) == 0;
    if (!written || !closed) {
        DeleteFileW(temp.c_str());
        return std::unexpected(utf8String(temp) + ": cannot be written");
    }
    // ReplaceFileW keeps the original's attributes and access rights.
    const bool replaced = fs::exists(target, ec)
                              ? ReplaceFileW(target.c_str(), temp.c_str(), nullptr, 0, nullptr, nullptr) != 0
                              : MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
    if (!replaced) {
        const std::string why = lastErrorText(utf8String(target));
        DeleteFileW(temp.c_str());
        return std::unexpected(why);
    }
    return {};
}

} // namespace zuna
