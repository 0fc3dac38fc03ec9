// Files on POSIX systems: paths are UTF-8 already; the rewrite keeps mode, owner and links.
#include "foundation/file_io.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <time.h>
#include <utility>
#include <unistd.h>

namespace zuna {

namespace fs = std::filesystem;

namespace {

std::string errnoText(std::string_view what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

// The file a chain of symbolic links ends at (the path itself when it is no link).
std::expected<fs::path, std::string> linkTarget(fs::path path)
{
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(path, ec)))
            return path;
        fs::path next = fs::read_symlink(path, ec);
        if (ec)
            return std::unexpected(ec.message());
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return std::unexpected(std::string(std::strerror(ELOOP)));
}

bool writeAll(int fd, std::string_view content)
{
    while (!content.empty()) {
        const ssize_t n = ::write(fd, content.data(), content.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        content.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The rename is durable only once the folder entry is on disk.
void syncFolder(const fs::path &folder)
{
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

std::expected<void, std::string> writeTemp(int fd, const std::string &temp, std::string_view content,
                                           const struct stat *original)
{
    if (original) {
        ::fchmod(fd, original->st_mode & 07777);
        // Only a privileged process may give a file away; otherwise it stays ours.
        if (::fchown(fd, original->st_uid, original->st_gid) != 0 && errno != EPERM)
            return std::unexpected(errnoText(temp));
    }
    if (!writeAll(fd, content) || ::fsync(fd) != 0)
        return std::unexpected(errnoText(temp));
    return {};
}

// A temporary file of this writer alone, beside the target so that the rename stays on one
// file system: another process or thread saving the same file at once never writes into it.
std::expected<std::pair<int, std::string>, std::string> createTemp(const std::string &target)
{
    static std::atomic<unsigned> counter{0};
    const std::string stem = target + "." + std::to_string(::getpid()) + ".";
    constexpr int kAttempts = 100; // names left by a writer that crashed under a reused pid
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::string temp = stem + std::to_string(counter.fetch_add(1, std::memory_order_relaxed)) + ".tmp";
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0)
            return std::pair{fd, std::move(temp)};
        if (errno != EEXIST)
            return std::unexpected(errnoText(temp));
    }
    return std::unexpected(stem + "*.tmp: " + std::strerror(EEXIST));
}

FileIdentity identityOf(const struct stat &st)
{
    const auto ns = [](const timespec &t) { return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                        static_cast<std::uint64_t>(st.st_size), ns(st.st_mtim), ns(st.st_ctim)};
}

std::expected<std::string, std::string> readDescriptor(int fd, const std::string &path)
{
    std::string text;
    char buffer[8192];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::unexpected(errnoText(path));
        if (n == 0)
            return text;
        text.append(buffer, static_cast<std::size_t>(n));
        at += n;
    }
}

} // namespace

std::optional<FileIdentity> fileIdentity(const std::string &path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return identityOf(st);
}

HeldFile::HeldFile(std::string path) : m_path(std::move(path)) {}

HeldFile::~HeldFile()
{
    release();
}

void HeldFile::release()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    m_descriptor = -1;
    m_readIdentity.reset();
}

std::expected<std::optional<std::string>, std::string> HeldFile::reload()
{
    release();
    detail::countFileOpen();
    const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return std::optional<std::string>();
        return std::unexpected(errnoText(m_path));
    }
    struct stat before {}, after {}, entry {};
    auto text = ::fstat(fd, &before) == 0 ? readDescriptor(fd, m_path)
                                          : std::expected<std::string, std::string>(std::unexpect, errnoText(m_path));
    if (!text) {
        ::close(fd);
        return std::unexpected(text.error());
    }
    // A version that changed while it was read has no identity: it is read again next time.
    if (::fstat(fd, &after) == 0 && identityOf(after) == identityOf(before))
        m_readIdentity = identityOf(before);
    // Held only when the path's own entry is this file: behind a link the file never tells
    // that the link now points elsewhere, and an entry replaced since the open is not ours.
    const bool entryIsFile = ::lstat(m_path.c_str(), &entry) == 0 && !S_ISLNK(entry.st_mode) &&
                             entry.st_dev == before.st_dev && entry.st_ino == before.st_ino;
    if (entryIsFile)
        m_descriptor = fd;
    else
        ::close(fd);
    return std::optional<std::string>(std::move(*text));
}

std::optional<FileIdentity> HeldFile::current() const
{
    struct stat st {};
    if (m_descriptor >= 0 && ::fstat(m_descriptor, &st) == 0 && st.st_nlink > 0)
        return identityOf(st);
    return fileIdentity(m_path);
}

std::int64_t fileClockNowNs()
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

std::FILE *openFile(const std::string &path, const char *mode)
{
    detail::countFileOpen();
    return std::fopen(path.c_str(), mode);
}

std::expected<bool, std::string> replaceFileContentIf(const std::string &path, std::string_view content,
                                                      const std::function<bool()> &unchanged)
{
    auto target = linkTarget(path);
    if (!target)
        return std::unexpected(path + ": " + target.error());
    struct stat original {};
    const bool exists = ::stat(target->c_str(), &original) == 0;
    if (!exists && errno != ENOENT)
        return std::unexpected(errnoText(target->string()));

    auto temp = createTemp(target->string());
    if (!temp)
        return std::unexpected(temp.error());
    const auto &[fd, tempPath] = *temp;
    auto written = writeTemp(fd, tempPath, content, exists ? &original : nullptr);
    if (::close(fd) != 0 && written)
        written = std::unexpected(errnoText(tempPath));
    const bool current = !written || !unchanged || unchanged();
    if (written && current && ::rename(tempPath.c_str(), target->c_str()) != 0)
        written = std::unexpected(errnoText(target->string()));
    if (!written || !current) {
        ::unlink(tempPath.c_str());
        if (!written)
            return std::unexpected(written.error());
        return false;
    }
    syncFolder(target->parent_path());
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
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    // A privileged process may write anything: a file nobody may write is still read-only.
    if ((st.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0)
        return "soubor je jen pro čtení";
    const uid_t self = ::geteuid();
    if (self != 0 && st.st_uid != self)
        return "soubor patří jinému uživateli (" + std::to_string(st.st_uid) + "), nový by patřil uživateli " +
               std::to_string(self);
    return std::nullopt;
}

} // namespace zuna
