// Platform file operations under the file and archive helpers: links and forced deletion.
#pragma once

#include <filesystem>

namespace zuna {

// True for a symbolic link and, on Windows, for any reparse point (a junction too): such an
// entry is removed or refused itself, never followed.
bool isLinkOrJunction(const std::filesystem::path &path);

// Deletes one file, or a link itself, whatever its read-only mark (Windows: all attributes
// but archive are cleared first; POSIX: the file's own mode does not matter).
bool deleteFileForced(const std::filesystem::path &file);

// Removes a link or junction itself, never what it leads to (Windows: a folder link goes
// with RemoveDirectoryW, a file link with DeleteFileW).
bool removeLinkItself(const std::filesystem::path &link);

} // namespace zuna
