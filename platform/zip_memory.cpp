// Zip archives in memory through libzip's buffer source. Every entry is read and checked
// before the caller writes anything.
#include "platform/zip_memory.h"

#include "platform/zip_entry_path.h"

#include <zip.h>

#include <memory>

namespace zuna {

namespace {

struct ZipCloser {
    void operator()(zip_t *archive) const { zip_discard(archive); }
};
struct ZipFileCloser {
    void operator()(zip_file_t *file) const { zip_fclose(file); }
};

std::string errorText(zip_error_t *error)
{
    return zip_error_strerror(error);
}

std::expected<std::string, std::string> readEntry(zip_t *archive, zip_uint64_t index, zip_uint64_t size)
{
    std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(archive, index, 0));
    if (!file)
        return std::unexpected(errorText(zip_get_error(archive)));
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(size));
    char block[64 * 1024];
    for (;;) {
        const zip_int64_t got = zip_fread(file.get(), block, sizeof block);
        if (got < 0)
            return std::unexpected(errorText(zip_file_get_error(file.get())));
        if (got == 0)
            break;
        bytes.append(block, static_cast<std::size_t>(got));
    }
    return bytes;
}

} // namespace

std::expected<std::vector<ZipMemoryEntry>, std::string> readZipFromMemory(std::string_view archive)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source = zip_source_buffer_create(archive.data(), archive.size(), 0, &error);
    if (!source) {
        const std::string text = errorText(&error);
        zip_error_fini(&error);
        return std::unexpected(text);
    }
    std::unique_ptr<zip_t, ZipCloser> zip(zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (!zip) {
        zip_source_free(source);
        const std::string text = errorText(&error);
        zip_error_fini(&error);
        return std::unexpected(text);
    }
    zip_error_fini(&error);
    std::vector<ZipMemoryEntry> entries;
    const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(zip.get(), index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME))
            return std::unexpected(errorText(zip_get_error(zip.get())));
        const std::string name = stat.name;
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(zip.get(), index, 0, &system, &attributes) == 0 &&
            isLinkEntry(system, attributes))
            return std::unexpected(name + ": " + refusalText(EntryRefusal::Link));
        auto steps = entryComponents(name);
        if (!steps)
            return std::unexpected(name + ": " + refusalText(steps.error()));
        if (name.ends_with('/') || name.ends_with('\\') || steps->empty())
            continue;
        auto bytes = readEntry(zip.get(), index, (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0);
        if (!bytes)
            return std::unexpected(name + ": " + bytes.error());
        entries.push_back({std::move(*steps), std::move(*bytes)});
    }
    return entries;
}

} // namespace zuna
