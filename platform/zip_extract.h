// Extracting zip archives into a folder.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace zuna {

struct Context;

// Where an extraction stands, after each block written.
struct UnzipProgress {
    std::string entry;           // stored name of the entry being written
    std::uint64_t entryDone = 0; // bytes of it written so far
    std::uint64_t entrySize = 0;
    std::uint64_t totalDone = 0; // bytes of all matching entries written so far
    std::uint64_t totalSize = 0;
};
using UnzipProgressHandler = std::function<void(const UnzipProgress &)>;
// A refused entry or an archive error: the negative result it leads to and its text.
using UnzipMessageHandler = std::function<void(int code, const std::string &text)>;

// Result when entries were refused (absolute path, outside the destination, link) and the
// others extracted. Archive errors give the archive library's error code negated (-1..-99).
inline constexpr int kUnzipEntriesRefused = -100;

// Extracts the entries matching mask into destination, recreating their folders and
// overwriting existing files without a question; password (when not empty) opens encrypted
// entries. Returns the number of files extracted or a negative code; an error stops at the
// entry where it occurs, leaving the file that entry would replace as it was.
int _unZip(Context &ctx, const std::string &archive, const std::string &destination, const std::string &mask,
           const std::string &password, const UnzipProgressHandler &progress = {},
           const UnzipMessageHandler &message = {});

} // namespace zuna
