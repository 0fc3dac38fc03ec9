// Forced file deletion on Windows.
#include "environment/forced_delete.h"

#include <windows.h>

namespace zuna {

bool deleteFileForced(const std::filesystem::path &file)
{
    SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_ARCHIVE);
    return DeleteFileW(file.c_str()) != 0;
}

} // namespace zuna
