// Reading a zip archive held in memory, for archives that come out of a database: every
// entry is checked first, then handed to a writer block by block within size limits.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace zuna {

// Bounds of one archive's unpacked content.
struct ZipLimits {
    std::uint64_t entryBytes = 64ull << 20; // one entry
    std::uint64_t totalBytes = 256ull << 20; // all entries together
    std::uint64_t usedBytes = 0;             // of the total, taken before this archive
};

// Takes the files of an archive. open and write may throw to end the reading.
class ZipEntryWriter {
  public:
    virtual ~ZipEntryWriter() = default;
    // steps: folder and file names below the destination.
    virtual void open(const std::vector<std::string> &steps) = 0;
    virtual void write(std::string_view block) = 0;
    virtual void close() = 0;
};

// Checks every entry (name, link, declared size against the limits) before the first one is
// opened, then hands the files to writer in stored order; folders give no entry. The real
// size is counted while reading: an entry longer than it declared or beyond the limits ends
// the reading. Fails with a text when the archive is damaged, an entry is absolute, leaves
// the destination or is a link, or a limit is crossed; what the writer got must then be
// thrown away. Memory stays within one block whatever the archive declares.
std::expected<void, std::string> readZipFromMemory(std::string_view archive, const ZipLimits &limits,
                                                   ZipEntryWriter &writer);

} // namespace zuna
