// Reading a whole zip archive held in memory, for archives that come out of a database.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace zuna {

struct ZipMemoryEntry {
    std::vector<std::string> steps; // folder and file names below the destination
    std::string bytes;
};

// The files of the archive with their contents, in stored order; folders give no entry.
// Fails as a whole, with a text, when the archive is damaged or an entry is absolute,
// leaves the destination or is a link: nothing of such an archive may be written.
std::expected<std::vector<ZipMemoryEntry>, std::string> readZipFromMemory(std::string_view archive);

} // namespace zuna
