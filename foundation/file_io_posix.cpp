// Files on POSIX systems: paths are UTF-8 already; the rewrite keeps mode, owner and links.
#include "foundation/file_io.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <time.h>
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

} // namespace

std::optional<FileIdentity> fileIdentity(const std::string &path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    const auto ns = [](const timespec &t) { return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                        static_cast<std::uint64_t>(st.st_size), ns(st.st_mtim), ns(st.st_ctim)};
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

std::expected<void, std::string> replaceFileContent(const std::string &path, std::string_view content)
{
    auto target = linkTarget(path);
    if (!target)
        return std::unexpected(path + ": " + target.error());
    struct stat original {};
    const bool exists = ::stat(target->c_str(), &original) == 0;
    if (!exists && errno != ENOENT)
        return std::unexpected(errnoText(target->string()));

    const std::string temp = target->string() + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return std::unexpected(errnoText(temp));
    auto written = writeTemp(fd, temp, content, exists ? &original : nullptr);
    if (::close(fd) != 0 && written)
        written = std::unexpected(errnoText(temp));
    if (written && ::rename(temp.c_str(), target->c_str()) != 0)
        written = std::unexpected(errnoText(target->string()));
    if (!written) {
        ::unlink(temp.c_str());
        return written;
    }
    syncFolder(target->parent_path());
    return {};
}

} // namespace zuna
