// Deleting one file whatever its read-only mark: the platform layer under _DeleteFile.
#pragma once

#include <filesystem>

namespace zuna {

// Clears the read-only mark (Windows: all attributes but archive; POSIX: adds the owner's
// write permission, never through a link) and deletes the file or link itself.
bool deleteFileForced(const std::filesystem::path &file);

} // namespace zuna
