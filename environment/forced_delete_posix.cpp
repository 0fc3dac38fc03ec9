// Forced file deletion on POSIX.
#include "environment/forced_delete.h"

#include <sys/stat.h>
#include <unistd.h>

namespace zuna {

bool deleteFileForced(const std::filesystem::path &file)
{
    struct stat info {};
    if (lstat(file.c_str(), &info) != 0)
        return false;
    // chmod follows links: a link's target may lie outside and is left alone.
    if (S_ISREG(info.st_mode))
        chmod(file.c_str(), (info.st_mode & 07777) | S_IWUSR);
    return unlink(file.c_str()) == 0;
}

} // namespace zuna
