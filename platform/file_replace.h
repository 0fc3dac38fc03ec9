// Files put in place whole: written beside their target under a temporary name and renamed
// over it, so a reader never sees half a file and a failure leaves the target as it was.
#pragma once

#include <expected>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace zuna {

// Opens a new file in folder under a short name that no file has yet (a target name near
// the length limit still gets one, and nothing already there is overwritten).
std::optional<std::filesystem::path> openTemporary(const std::filesystem::path &folder, std::ofstream &out);

// Renames temporary over target. A link of the target's name is replaced itself, never the
// file it points to; a read-only target (Windows refuses to rename over one) is deleted first.
std::error_code replaceFile(const std::filesystem::path &temporary, const std::filesystem::path &target);

// Moves source to target. Where a rename cannot (another file system), the bytes are
// copied into a temporary file beside target, which is then renamed over it, and source is
// deleted. On failure target is as it was and source stays; the error names the file.
std::expected<void, std::string> moveFileWhole(const std::filesystem::path &source,
                                               const std::filesystem::path &target);

} // namespace zuna
