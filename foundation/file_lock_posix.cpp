// File locks on POSIX: flock, which excludes every other open of the file, also in this process.
#include "foundation/file_lock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace zuna::detail {

std::expected<std::intptr_t, std::string> openLockFile(const std::string &path)
{
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // A lock file another user made may be ours to read only; flock needs no more.
    if (fd < 0 && errno == EACCES)
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(path + ": " + std::strerror(errno));
    return fd;
}

std::expected<bool, std::string> tryLockFile(std::intptr_t handle)
{
    for (;;) {
        if (::flock(static_cast<int>(handle), LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno == EWOULDBLOCK)
            return false;
        if (errno != EINTR)
            return std::unexpected(std::string(std::strerror(errno)));
    }
}

void closeLockFile(std::intptr_t handle)
{
    ::close(static_cast<int>(handle));
}

} // namespace zuna::detail
