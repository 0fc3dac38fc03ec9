// Owning handles of libzip archives and their open entries, and the block size entries are
// read in, shared by the readers of archive files and of archives in memory.
#pragma once

#include <zip.h>

#include <cstddef>
#include <memory>

namespace zuna::zip_detail {

inline constexpr std::size_t kBlockSize = 64 * 1024;

struct ZipCloser {
    void operator()(zip_t *archive) const { zip_discard(archive); }
};
struct ZipFileCloser {
    void operator()(zip_file_t *file) const { zip_fclose(file); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;
using ZipFileHandle = std::unique_ptr<zip_file_t, ZipFileCloser>;

} // namespace zuna::zip_detail
