// Platform file operations on POSIX.
#include "platform/file_ops.h"

#include <sys/stat.h>
#include <unistd.h>

namespace zuna {

// Works through lstat and unlink, which act on a link itself, so what it leads to is neither
// examined nor deleted.
bool isLinkOrJunction(const std::filesystem::path &path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool deleteFileForced(const std::filesystem::path &file)
{
    return unlink(file.c_str()) == 0;
}

bool removeLinkItself(const std::filesystem::path &link)
{
    return ::unlink(link.c_str()) == 0;
}

} // namespace zuna
