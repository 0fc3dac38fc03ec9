// Whole-file reads and the open counter; the platform parts are in file_io_posix/_win.
#include "foundation/file_io.h"

#include <atomic>
#include <cerrno>
#include <cstring>

namespace zuna {

namespace {

// Counts file opens across threads and reads files whole as raw bytes. The counter uses relaxed
// order because no other data depends on it.
std::atomic<std::uint64_t> g_opens{0};

} // namespace

std::uint64_t fileOpenCount()
{
    return g_opens.load(std::memory_order_relaxed);
}

namespace detail {

void countFileOpen()
{
    g_opens.fetch_add(1, std::memory_order_relaxed);
}

} // namespace detail

std::expected<std::optional<std::string>, std::string> readWholeFile(const std::string &path)
{
    std::FILE *in = openFile(path, "rb");
    if (!in) {
        // A missing file is a successful, empty answer; other open failures are errors.
        if (errno == ENOENT)
            return std::optional<std::string>();
        return std::unexpected(std::string(std::strerror(errno)));
    }
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
        text.append(buffer, n);
    // fread returns 0 at the end and on failure alike; only ferror tells them apart.
    const bool failed = std::ferror(in) != 0;
    // Saved first, as fclose may overwrite errno.
    const int error = errno;
    std::fclose(in);
    if (failed)
        return std::unexpected(std::string(std::strerror(error)));
    return std::optional<std::string>(std::move(text));
}

} // namespace zuna
