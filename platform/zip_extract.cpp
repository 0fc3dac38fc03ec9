// _unZip over libzip: entries are checked before anything is written and written through
// a temporary file, so a damaged entry never replaces what was there.
#include "platform/zip_extract.h"

#include "platform/file_mask.h"
#include "platform/file_ops.h"
#include "platform/file_replace.h"
#include "foundation/utf8_path.h"
#include "platform/zip_entry_path.h"
#include "foundation/trace_log.h"
#include "platform/zip_handles.h"

#include <zip.h>

#include <chrono>
#include <ctime>
#include <expected>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace zuna {

namespace fs = std::filesystem;

namespace {

using namespace zip_detail;

// Extracts the entries of a zip file that match a mask in two passes: the first collects the
// matches, the second checks and writes them one by one in archive order. A refused entry is
// reported and skipped, while a library or write failure ends the run. Data goes block by block
// into a temporary file beside the target, which takes the target's place only once complete. Both
// kinds of trouble reach the log and the optional message handler and lead to a negative result.
struct Failure {
    int code = ZIP_ER_INTERNAL; // the archive library's code, positive
    std::string text;
};

struct Entry {
    zip_uint64_t index = 0;
    std::string name; // as stored
    // Feeds the progress figures only and stays 0 when the archive states no size; copying goes on
    // until the library reports the end of the data.
    std::uint64_t size = 0;
    std::optional<std::time_t> modified;
    bool folder = false;
};

// Keeps the code positive by turning 0 or less into ZIP_ER_INTERNAL: failed() negates it, and a 0
// would read as "no files extracted".
Failure failureOf(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code > 0 ? code : ZIP_ER_INTERNAL);
    // The text belongs to error, so it is copied into the Failure before zip_error_fini frees it.
    Failure failure{code > 0 ? code : ZIP_ER_INTERNAL, zip_error_strerror(&error)};
    zip_error_fini(&error);
    return failure;
}

Failure failureOf(zip_error_t *error)
{
    return failureOf(zip_error_code_zip(error));
}

Failure writeFailure(const fs::path &path, const std::string &reason)
{
    return {ZIP_ER_WRITE, "Nelze zapsat " + utf8String(path) + " - " + reason};
}

// Control characters of a stored name must not break a log line.
std::string printable(std::string_view name)
{
    std::string text(name);
    // The cast matters where char is signed: bytes of UTF-8 letters are negative there and would
    // otherwise count as control characters.
    for (char &c : text)
        if (static_cast<unsigned char>(c) < 0x20)
            c = '?';
    return text;
}

bool isFolderName(std::string_view name)
{
    return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

// The name the mask is matched against: forward slashes, no trailing separator.
std::string maskedName(std::string_view name)
{
    std::string key(name);
    for (char &c : key)
        if (c == '\\')
            c = '/';
    // A loop, since a stored name may end in several separators: "a\b//" is matched as "a/b".
    while (!key.empty() && key.back() == '/')
        key.pop_back();
    return key;
}

std::expected<std::vector<Entry>, Failure> matchingEntries(zip_t *archive, const std::string &mask)
{
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    std::vector<Entry> entries;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        // One unreadable entry fails the whole listing, and as run() has not started by then,
        // nothing has been written.
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat) != 0)
            return std::unexpected(failureOf(zip_get_error(archive)));
        // An entry without a name is passed over silently, like one the mask leaves out.
        if (!(stat.valid & ZIP_STAT_NAME) || !matchesFileMask(maskedName(stat.name), mask))
            continue;
        Entry entry{static_cast<zip_uint64_t>(i), stat.name, 0, std::nullopt, isFolderName(stat.name)};
        if (stat.valid & ZIP_STAT_SIZE)
            entry.size = stat.size;
        if (stat.valid & ZIP_STAT_MTIME)
            entry.modified = stat.mtime;
        entries.push_back(std::move(entry));
    }
    return entries;
}

// True when an existing step below root is a link or a junction: following it could lead
// anywhere.
bool passesThroughLink(const fs::path &root, std::span<const std::string> steps)
{
    // The root itself is not tested, only what lies below it, so a destination that is a link is
    // accepted.
    fs::path at = root;
    for (const std::string &step : steps) {
        at /= utf8Path(step);
        if (isLinkOrJunction(at))
            return true;
        // symlink_status looks at the step itself without following it. Once a step is missing,
        // nothing deeper can exist either, and extract() will create the rest as plain folders.
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(at, ec)))
            return false;
    }
    return false;
}

// Serves one run: the byte totals are not reset. It owns neither the archive nor the handlers,
// which it keeps as a pointer and references, so they must outlive it.
class Extraction {
  public:
    Extraction(Context &ctx, zip_t *archive, fs::path destination, const UnzipProgressHandler &progress,
               const UnzipMessageHandler &message)
        : m_ctx(ctx), m_archive(archive), m_destination(std::move(destination)), m_progress(progress),
          m_message(message)
    {
    }

    int run(const std::vector<Entry> &entries)
    {
        // Summed up front so that the first progress call already knows the total. Refused entries
        // count too: with files of 100 and 50 bytes and the second refused, progress ends at 100
        // of 150.
        for (const Entry &entry : entries)
            if (!entry.folder)
                m_totalSize += entry.size;
        int extracted = 0;
        bool refused = false;
        for (const Entry &entry : entries) {
            // Checked just before its own extraction, so the test for links sees the folders as
            // earlier entries left them.
            const auto steps = checkedSteps(entry);
            if (!steps) {
                reportRefusal(entry, steps.error());
                refused = true;
                continue;
            }
            // A failure here gives up the count and the remaining entries, but files already
            // extracted stay in place.
            const auto written = extract(entry, *steps);
            if (!written)
                return failed(written.error());
            extracted += *written ? 1 : 0;
        }
        // A refusal outweighs the count: three files extracted and one refused give -100, not 3.
        return refused ? kUnzipEntriesRefused : extracted;
    }

    // Reports an archive error; returns the result it gives.
    int failed(const Failure &failure)
    {
        const std::string text = "vq_lib._unZip Chyba " + std::to_string(failure.code) + " " + failure.text;
        _logFile(m_ctx, text);
        if (m_message)
            m_message(-failure.code, text);
        return -failure.code;
    }

  private:
    // The steps below the destination, or why the entry may not be written.
    std::expected<std::vector<std::string>, EntryRefusal> checkedSteps(const Entry &entry) const
    {
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(m_archive, entry.index, 0, &system, &attributes) == 0 &&
            isLinkEntry(system, attributes))
            return std::unexpected(EntryRefusal::Link);
        auto steps = entryComponents(entry.name);
        if (!steps)
            return steps;
        if (steps->empty() && !entry.folder) // a file without a name would be the destination itself
            return std::unexpected(EntryRefusal::LeavesDestination);
        // For a file only its folders are tested: "a/b.txt" tests "a", while the folder entry
        // "a/b/" tests "a" and "a/b". A file without steps was refused above, so the subtraction
        // cannot wrap.
        const std::span<const std::string> folders(steps->data(), steps->size() - (entry.folder ? 0 : 1));
        if (passesThroughLink(m_destination, folders))
            return std::unexpected(EntryRefusal::LeavesDestination);
        return steps;
    }

    void reportRefusal(const Entry &entry, EntryRefusal refusal)
    {
        const std::string text =
            "vq_lib._unZip Odmítnuta položka " + printable(entry.name) + " - " + refusalText(refusal);
        _logFile(m_ctx, text);
        if (m_message)
            m_message(kUnzipEntriesRefused, text);
    }

    // True when a file was written, false for a folder entry.
    std::expected<bool, Failure> extract(const Entry &entry, const std::vector<std::string> &steps)
    {
        // Relies on checkedSteps: with no separator, ".." or drive prefix in a step, each append
        // goes one level deeper. An absolute step would make /= discard the destination.
        fs::path target = m_destination;
        for (const std::string &step : steps)
            target /= utf8Path(step);
        const fs::path folder = entry.folder ? target : target.parent_path();
        std::error_code ec;
        // The return value is false for a folder that already exists, so only ec tells a failure.
        fs::create_directories(folder, ec);
        if (ec)
            return std::unexpected(writeFailure(folder, ec.message()));
        if (entry.folder)
            return false;
        if (auto written = writeFile(entry, target); !written)
            return std::unexpected(written.error());
        return true;
    }

    std::expected<void, Failure> writeFile(const Entry &entry, const fs::path &target)
    {
        // Opened before the temporary file, so an entry the library cannot open leaves nothing to
        // tidy up.
        ZipFileHandle file(zip_fopen_index(m_archive, entry.index, 0));
        if (!file)
            return std::unexpected(failureOf(zip_get_error(m_archive)));
        std::ofstream out;
        const auto temporary = openTemporary(target.parent_path(), out);
        if (!temporary)
            return std::unexpected(writeFailure(target, "soubor nelze vytvořit"));
        // copyTo closes the stream itself, so replace() works on a finished, closed file and is
        // not reached after a read or write error.
        auto copied = copyTo(entry, file.get(), out, *temporary);
        if (copied)
            copied = replace(*temporary, target);
        if (!copied) {
            out.close(); // Windows deletes no open file
            // A separate ec, so that a failed removal does not hide the error being returned.
            std::error_code ec;
            fs::remove(*temporary, ec);
            return copied;
        }
        if (entry.modified)
            keepModified(target, *entry.modified);
        return copied;
    }

    std::expected<void, Failure> copyTo(const Entry &entry, zip_file_t *file, std::ofstream &out,
                                        const fs::path &temporary)
    {
        std::vector<char> block(kBlockSize);
        UnzipProgress state{entry.name, 0, entry.size, m_totalDone, m_totalSize};
        for (;;) {
            // Zero means the end of the data and a negative value an error. A wrong checksum shows
            // up only when the end is reached, so the blocks written before prove nothing yet.
            const zip_int64_t read = zip_fread(file, block.data(), block.size());
            if (read < 0)
                return std::unexpected(failureOf(zip_file_get_error(file)));
            if (read == 0)
                break;
            if (!out.write(block.data(), static_cast<std::streamsize>(read)))
                return std::unexpected(writeFailure(temporary, "zápis selhal"));
            state.entryDone += static_cast<std::uint64_t>(read);
            // The member carries the sum across entries: after a first file of 100 bytes, a
            // 50-byte block of the next reports entryDone 50 and totalDone 150. An empty file
            // gives no progress call.
            state.totalDone = m_totalDone += static_cast<std::uint64_t>(read);
            if (m_progress)
                m_progress(state);
        }
        // Closing flushes what the stream still buffers, so a full disk may show only here; hence
        // the second test of out.
        out.close();
        if (!out)
            return std::unexpected(writeFailure(temporary, "zápis selhal"));
        return {};
    }

    static std::expected<void, Failure> replace(const fs::path &temporary, const fs::path &target)
    {
        if (const std::error_code ec = replaceFile(temporary, target))
            return std::unexpected(writeFailure(target, ec.message()));
        return {};
    }

    static void keepModified(const fs::path &target, std::time_t modified)
    {
        // The two clocks may count from different epochs, so the time is converted rather than its
        // number copied.
        const auto stamp = std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(modified));
        // Setting the time is best effort: ec is dropped, and the file still counts as extracted.
        std::error_code ec;
        fs::last_write_time(target, stamp, ec);
    }

    Context &m_ctx;
    zip_t *m_archive;
    fs::path m_destination;
    const UnzipProgressHandler &m_progress;
    const UnzipMessageHandler &m_message;
    std::uint64_t m_totalSize = 0;
    std::uint64_t m_totalDone = 0;
};

int unzip(Context &ctx, const std::string &archive, const std::string &destination, const std::string &mask,
          const std::string &password, const UnzipProgressHandler &progress, const UnzipMessageHandler &message)
{
    int openError = 0;
    ZipHandle zip(zip_open(archive.c_str(), ZIP_RDONLY, &openError));
    // Built before the open is tested because failed() is needed to report that error too; it uses
    // the context and the handler, not the archive, which may be null here.
    Extraction extraction(ctx, zip.get(), utf8Path(destination), progress, message);
    if (!zip) {
        Failure failure = failureOf(openError);
        failure.text += " (" + archive + ")";
        return extraction.failed(failure);
    }
    // Set before any entry is opened, as zip_fopen_index decrypts with the archive's default
    // password.
    if (!password.empty() && zip_set_default_password(zip.get(), password.c_str()) != 0)
        return extraction.failed(failureOf(zip_get_error(zip.get())));
    const auto entries = matchingEntries(zip.get(), mask);
    if (!entries)
        return extraction.failed(entries.error());
    return extraction.run(*entries);
}

} // namespace

int _unZip(Context &ctx, const std::string &archive, const std::string &destination, const std::string &mask,
           const std::string &password, const UnzipProgressHandler &progress, const UnzipMessageHandler &message)
{
    _trace(ctx, "Z funkce vq_lib._unZip FileName: " + archive, "9");
    // The work sits in its own function so that each of its early returns still passes the closing
    // trace line; an exception from a handler does not.
    const int result = unzip(ctx, archive, destination, mask, password, progress, message);
    _trace(ctx, "K funkce vq_lib._unZip", "9");
    return result;
}

} // namespace zuna
