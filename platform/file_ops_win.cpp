// Platform file operations on Windows.
#include "platform/file_ops.h"

#include <windows.h>

namespace zuna {

namespace {

bool isReparsePoint(DWORD attributes)
{
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

} // namespace

bool isLinkOrJunction(const std::filesystem::path &path)
{
    return isReparsePoint(GetFileAttributesW(path.c_str()));
}

bool deleteFileForced(const std::filesystem::path &file)
{
    // A link's attributes are left alone: the change could reach the file it points to.
    if (!isReparsePoint(GetFileAttributesW(file.c_str())))
        SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_ARCHIVE);
    return DeleteFileW(file.c_str()) != 0;
}

bool removeLinkItself(const std::filesystem::path &link)
{
    return RemoveDirectoryW(link.c_str()) != 0 || DeleteFileW(link.c_str()) != 0;
}

} // namespace zuna
