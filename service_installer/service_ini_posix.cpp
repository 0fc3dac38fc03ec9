// The configuration file on POSIX: it holds a password, so it is created readable by its
// owner only, never through a link, and linked into place so that nothing is replaced.
#include "service_installer/service_ini.h"

#include "foundation/utf8_path.h"
#include "service_installer/tool_failure.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zuna::installer {

namespace {

ToolFailure iniFailure(const std::string &path)
{
    return ToolFailure("EFCreateError", "Nelze vytvořit soubor " + path + ". " + std::strerror(errno));
}

// Removes the temporary file however the write ends.
struct Unlinker {
    std::string path;
    ~Unlinker() { ::unlink(path.c_str()); }
};

} // namespace

bool writeServiceIni(const std::filesystem::path &folder, const std::string &text)
{
    const std::string target = utf8String(folder / kServiceIniName);
    const std::string temporary = utf8String(folder / ".~ZunaSluzba.ini.tmp");
    ::unlink(temporary.c_str()); // a leftover of an earlier run that was cut short
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw iniFailure(target);
    Unlinker cleanup{temporary};
    struct stat owner {};
    bool ok = ::fstat(fd, &owner) == 0 && ::fchmod(fd, 0600) == 0;
    // The service runs as the folder's owner (its unit's user) and must read the file.
    struct stat folderInfo {};
    if (ok && ::stat(utf8String(folder).c_str(), &folderInfo) == 0 && folderInfo.st_uid != owner.st_uid)
        ok = ::fchown(fd, folderInfo.st_uid, static_cast<gid_t>(-1)) == 0;
    ok = ok && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ok = ok && ::fsync(fd) == 0;
    const int savedErrno = errno;
    ::close(fd);
    errno = savedErrno;
    if (!ok)
        throw iniFailure(target);
    if (::link(temporary.c_str(), target.c_str()) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    throw iniFailure(target);
}

void protectServiceFolder(const std::filesystem::path &) {}

} // namespace zuna::installer
