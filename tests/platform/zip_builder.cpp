// Test archives through libzip.
#include "tests/platform/zip_builder.h"

#include <zip.h>

namespace zuna::test {

// Collects entries in memory through chained calls and hands them to libzip only in write, so one
// builder can describe a whole archive in a single expression. Each entry copies the current
// modification time when it is added. Names are taken as given, which lets tests build archives
// with paths that climb out or start at the root.
ZipBuilder &ZipBuilder::file(std::string name, std::string content)
{
    m_entries.push_back({Kind::File, std::move(name), std::move(content), {}, m_modified});
    return *this;
}

ZipBuilder &ZipBuilder::stored(std::string name, std::string content)
{
    m_entries.push_back({Kind::Stored, std::move(name), std::move(content), {}, m_modified});
    return *this;
}

ZipBuilder &ZipBuilder::folder(std::string name)
{
    m_entries.push_back({Kind::Folder, std::move(name), {}, {}, m_modified});
    return *this;
}

ZipBuilder &ZipBuilder::link(std::string name, std::string target)
{
    m_entries.push_back({Kind::Link, std::move(name), std::move(target), {}, m_modified});
    return *this;
}

ZipBuilder &ZipBuilder::encrypted(std::string name, std::string content, std::string password)
{
    m_entries.push_back({Kind::Encrypted, std::move(name), std::move(content), std::move(password), m_modified});
    return *this;
}

ZipBuilder &ZipBuilder::modified(std::time_t when)
{
    m_modified = when;
    return *this;
}

namespace {

bool addEntry(zip_t *archive, const auto &entry, bool folder)
{
    zip_int64_t index = -1;
    if (folder) {
        index = zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
        // libzip neither copies nor frees this buffer and reads it only when the archive is
        // closed. The entry must live until then, which m_entries ensures.
        zip_source_t *source = zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
        if (!source)
            return false;
        index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        // The archive takes over the source only when adding succeeds; after a failure it still
        // belongs to this function.
        if (index < 0)
            zip_source_free(source);
    }
    if (index < 0)
        return false;
    return zip_file_set_mtime(archive, static_cast<zip_uint64_t>(index), entry.modified, 0) == 0;
}

} // namespace

bool ZipBuilder::write(const std::string &path) const
{
    int error = 0;
    zip_t *archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    bool ok = true;
    for (const Entry &entry : m_entries) {
        // Taken before adding, the count is the index the new entry will get: 0 for the first, 1
        // for the second.
        const auto index = static_cast<zip_uint64_t>(zip_get_num_entries(archive, 0));
        ok = ok && addEntry(archive, entry, entry.kind == Kind::Folder);
        if (!ok)
            break;
        if (entry.kind == Kind::Stored)
            ok = zip_set_file_compression(archive, index, ZIP_CM_STORE, 0) == 0;
        // The upper 16 bits hold the Unix mode: 0120000 marks a symbolic link and 0777 its
        // permissions, together 0xA1FF0000.
        if (entry.kind == Kind::Link)
            ok = zip_file_set_external_attributes(archive, index, 0, ZIP_OPSYS_UNIX, (0120777u) << 16) == 0;
        if (entry.kind == Kind::Encrypted) {
            // AES depends on how libzip was built; the older zip encryption is the fallback.
            const zip_uint16_t method =
                zip_encryption_method_supported(ZIP_EM_AES_256, 1) ? ZIP_EM_AES_256 : ZIP_EM_TRAD_PKWARE;
            ok = zip_file_set_encryption(archive, index, method, entry.password.c_str()) == 0;
        }
    }
    if (!ok) {
        // Releases the archive without writing it.
        zip_discard(archive);
        return false;
    }
    // Compression, encryption and writing happen on closing, so success is known only now.
    return zip_close(archive) == 0;
}

} // namespace zuna::test
