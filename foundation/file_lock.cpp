// The wait for a file lock; the platform parts are in file_lock_posix/_win.
#include "foundation/file_lock.h"

#include <algorithm>
#include <thread>

namespace zuna {

void FileLock::release()
{
    if (m_handle != kNone)
        detail::closeLockFile(std::exchange(m_handle, kNone));
}

std::expected<FileLock, std::string> lockFile(const std::string &path, std::chrono::milliseconds wait)
{
    auto handle = detail::openLockFile(path);
    if (!handle)
        return std::unexpected(handle.error());
    FileLock lock(*handle); // closes the file on every way out
    const auto deadline = std::chrono::steady_clock::now() + wait;
    // Short first retries: a writer holds the lock for one read and one rewrite.
    std::chrono::milliseconds pause{1};
    for (;;) {
        auto locked = detail::tryLockFile(*handle);
        if (!locked)
            return std::unexpected(path + ": " + locked.error());
        if (*locked)
            return lock;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return std::unexpected(path + ": zámek drží jiný proces");
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds{50});
    }
}

} // namespace zuna
