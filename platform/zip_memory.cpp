// Zip archives in memory through libzip's buffer source: names and declared sizes are
// checked for the whole archive before any entry is read, real sizes while reading.
#include "platform/zip_memory.h"

#include "platform/zip_entry_path.h"
#include "platform/zip_handles.h"

#include <zip.h>

#include <algorithm>
#include <memory>

namespace zuna {

namespace {

using namespace zip_detail;

// Reads a zip held in memory in two passes over one libzip archive. The first walks the entries,
// gives up at the first bad name, link or size, and lists the files with their split paths; only
// then does the second stream each file to the writer. The declared size ties the passes together:
// the first holds it to the limits, the second holds the real data to it. Errors travel up as
// text.
std::string errorText(zip_error_t *error)
{
    return zip_error_strerror(error);
}

std::string overLimit(std::uint64_t limit)
{
    return "rozbalený obsah přesahuje povolenou velikost " + std::to_string(limit) + " B";
}

struct FileEntry {
    zip_uint64_t index = 0;
    std::string name;
    std::vector<std::string> steps;
    std::uint64_t declared = 0;
};

// Every entry's name, kind and declared size; the files among them.
std::expected<std::vector<FileEntry>, std::string> listEntries(zip_t *zip, const ZipLimits &limits)
{
    std::vector<FileEntry> files;
    // Capped so that the subtraction from totalBytes below cannot wrap when more was used than
    // allowed; the room left is then 0.
    std::uint64_t total = std::min(limits.usedBytes, limits.totalBytes);
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(zip, index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME))
            return std::unexpected(errorText(zip_get_error(zip)));
        const std::string name = stat.name;
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(zip, index, 0, &system, &attributes) == 0 &&
            isLinkEntry(system, attributes))
            return std::unexpected(name + ": " + refusalText(EntryRefusal::Link));
        auto steps = entryComponents(name);
        if (!steps)
            return std::unexpected(name + ": " + refusalText(steps.error()));
        // Folders are skipped only after the link and name checks, so a bad folder entry still
        // fails the archive.
        if (name.ends_with('/') || name.ends_with('\\') || steps->empty())
            continue;
        if (!(stat.valid & ZIP_STAT_SIZE))
            return std::unexpected(name + ": velikost položky není uvedena");
        if (stat.size > limits.entryBytes)
            return std::unexpected(name + ": " + overLimit(limits.entryBytes));
        // Compared with the room left, since a sum could overflow: with a limit of 256 and a total
        // of 200, an entry of 56 fits and one of 57 fails.
        if (stat.size > limits.totalBytes - total)
            return std::unexpected(name + ": " + overLimit(limits.totalBytes));
        total += stat.size;
        files.push_back({index, name, std::move(*steps), stat.size});
    }
    return files;
}

std::expected<void, std::string> readEntry(zip_t *zip, const FileEntry &entry, ZipEntryWriter &writer)
{
    ZipFileHandle file(zip_fopen_index(zip, entry.index, 0));
    if (!file)
        return std::unexpected(entry.name + ": " + errorText(zip_get_error(zip)));
    writer.open(entry.steps);
    std::uint64_t real = 0;
    char block[kBlockSize];
    for (;;) {
        const zip_int64_t got = zip_fread(file.get(), block, sizeof block);
        if (got < 0)
            return std::unexpected(entry.name + ": " + errorText(zip_file_get_error(file.get())));
        if (got == 0)
            break;
        // Counted before the block is passed on, so the writer gets at most the declared number of
        // bytes; a block that crosses it is dropped whole.
        real += static_cast<std::uint64_t>(got);
        // The declared sizes were checked against the limits: more than declared is a lie.
        if (real > entry.declared)
            return std::unexpected(entry.name + ": rozbalená data jsou delší, než položka uvádí");
        writer.write(std::string_view(block, static_cast<std::size_t>(got)));
    }
    if (real != entry.declared)
        return std::unexpected(entry.name + ": rozbalená data jsou kratší, než položka uvádí");
    // Reached only after the full declared length, so a writer sees no close() for an entry that
    // failed midway.
    writer.close();
    return {};
}

} // namespace

std::expected<void, std::string> readZipFromMemory(std::string_view archive, const ZipLimits &limits,
                                                   ZipEntryWriter &writer)
{
    zip_error_t error;
    zip_error_init(&error);
    // The 0 leaves the buffer with the caller: libzip reads from archive in place, so its bytes
    // must stay valid until zip is gone.
    zip_source_t *source = zip_source_buffer_create(archive.data(), archive.size(), 0, &error);
    if (!source) {
        const std::string text = errorText(&error);
        zip_error_fini(&error);
        return std::unexpected(text);
    }
    ZipHandle zip(zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (!zip) {
        // An archive that opens takes over the source; after a failed open it is still ours to
        // free.
        zip_source_free(source);
        const std::string text = errorText(&error);
        zip_error_fini(&error);
        return std::unexpected(text);
    }
    zip_error_fini(&error);
    const auto files = listEntries(zip.get(), limits);
    if (!files)
        return std::unexpected(files.error());
    for (const FileEntry &entry : *files)
        if (auto read = readEntry(zip.get(), entry, writer); !read)
            return read;
    return {};
}

} // namespace zuna
