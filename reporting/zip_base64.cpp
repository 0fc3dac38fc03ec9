// Zipping one file in memory with libzip.
#include "reporting/zip_base64.h"

#include "foundation/trace_log.h"
#include "reporting/base64.h"

#include <zip.h>

#include <filesystem>

namespace zuna::reporting {

namespace {

// Builds a one-entry zip in a libzip memory buffer and hands it back raw or as base64 lines.
// zipSingleFile creates the buffer, writeArchive fills it through an archive, and sourceBytes
// reads it last, because the finished zip reaches the buffer when the archive is closed. A failure
// at one step skips the later ones and travels up as text in std::expected.
std::string zipErrorText(zip_error_t *error)
{
    std::string text = zip_error_strerror(error);
    zip_error_fini(error);
    return text;
}

std::expected<std::string, std::string> sourceBytes(zip_source_t *source)
{
    zip_stat_t stat;
    zip_stat_init(&stat);
    // libzip marks in valid which fields it filled in, so size may be used only after its bit has
    // been checked.
    if (zip_source_stat(source, &stat) < 0 || !(stat.valid & ZIP_STAT_SIZE))
        return std::unexpected(zipErrorText(zip_source_error(source)));
    if (zip_source_open(source) < 0)
        return std::unexpected(zipErrorText(zip_source_error(source)));
    std::string bytes(stat.size, '\0');
    const zip_int64_t read = zip_source_read(source, bytes.data(), stat.size);
    zip_source_close(source);
    if (read < 0 || static_cast<zip_uint64_t>(read) != stat.size)
        return std::unexpected("the archive cannot be read back");
    return bytes;
}

// Adds file to the archive opened over source and closes the archive.
std::expected<void, std::string> writeArchive(zip_source_t *source, const std::string &file)
{
    zip_error_t error;
    zip_error_init(&error);
    // ZIP_TRUNCATE starts an empty archive instead of parsing the buffer's present content as a
    // zip.
    zip_t *archive = zip_open_from_source(source, ZIP_TRUNCATE, &error);
    if (!archive)
        return std::unexpected(zipErrorText(&error));
    const std::string name = std::filesystem::path(file).filename().string();
    zip_source_t *entry = zip_source_file_create(file.c_str(), 0, -1, &error);
    if (!entry) {
        zip_discard(archive);
        return std::unexpected(zipErrorText(&error));
    }
    // A successful add passes entry to the archive; after a failed one it is still ours and must
    // be freed here.
    const zip_int64_t index = zip_file_add(archive, name.c_str(), entry, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(entry);
        std::string text = zip_strerror(archive);
        zip_discard(archive);
        return std::unexpected(text);
    }
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0);
    // The file's data is read and deflated during this close, so a read error can surface here. A
    // failed close leaves the archive open: its text is copied first, since zip_discard frees it.
    if (zip_close(archive) < 0) {
        std::string text = zip_strerror(archive);
        zip_discard(archive);
        return std::unexpected(text);
    }
    return {};
}

} // namespace

std::expected<std::string, std::string> zipSingleFile(const std::string &file)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!source)
        return std::unexpected(zipErrorText(&error));
    zip_error_fini(&error);
    zip_source_keep(source); // the archive's close must leave the buffer to us
    auto written = writeArchive(source, file);
    auto bytes = written ? sourceBytes(source) : std::unexpected(written.error());
    zip_source_free(source);
    return bytes;
}

std::expected<std::string, std::string> ZipFileToBase64(Context &ctx, const std::string &file)
{
    _log(ctx, "Z - TFrm_srvMain.ZipFileToBase64", "9");
    auto zipped = zipSingleFile(file);
    _log(ctx, "K - TFrm_srvMain.ZipFileToBase64", "9");
    if (!zipped)
        return std::unexpected(zipped.error());
    return base64Encode(*zipped, 76);
}

} // namespace zuna::reporting
