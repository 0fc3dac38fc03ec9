// _DeleteFile and _DeleteTree.
#include "platform/file_delete.h"

#include "platform/file_ops.h"
#include "foundation/utf8_path.h"
#include "foundation/trace_log.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace zuna {

namespace fs = std::filesystem;

namespace {

enum class EntryKind { File, Folder, Link, Unknown };

EntryKind kindOf(const fs::path &entry)
{
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(entry, ec);
    if (ec)
        return EntryKind::Unknown;
    // Asked of the system itself: not every library sees a junction as a link.
    if (isLinkOrJunction(entry))
        return EntryKind::Link;
    return fs::is_directory(status) ? EntryKind::Folder : EntryKind::File;
}

bool removeEmpty(const fs::path &entry)
{
    std::error_code ec;
    return fs::remove(entry, ec) && !ec;
}

// The entries of folder, listed before anything is deleted. A missing folder (or a path
// that is no folder) has none; a folder that cannot be read gives nothing.
std::optional<std::vector<fs::path>> listEntries(const fs::path &folder)
{
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        const bool nothingThere = ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory;
        return nothingThere ? std::optional(std::vector<fs::path>{}) : std::nullopt;
    }
    std::vector<fs::path> entries;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            return std::nullopt;
        entries.push_back(it->path());
    }
    if (ec)
        return std::nullopt;
    return entries;
}

// A subfolder is removed when empty, else emptied and removed once more.
bool removeFolder(Context &ctx, const fs::path &folder)
{
    if (removeEmpty(folder))
        return true;
    return _DeleteTree(ctx, utf8String(folder)) && removeEmpty(folder);
}

bool removeEntry(Context &ctx, const fs::path &entry)
{
    switch (kindOf(entry)) {
    case EntryKind::File:
        return _DeleteFile(ctx, utf8String(entry));
    case EntryKind::Folder:
        return removeFolder(ctx, entry);
    case EntryKind::Link:
        return removeLinkItself(entry);
    case EntryKind::Unknown:
        break;
    }
    // An entry that cannot be examined is handled as a folder.
    return _DeleteTree(ctx, utf8String(entry));
}

bool deleteTree(Context &ctx, const fs::path &folder)
{
    const auto entries = listEntries(folder);
    if (!entries)
        return false;
    for (const fs::path &entry : *entries)
        if (!removeEntry(ctx, entry))
            return false;
    return true;
}

} // namespace

bool _DeleteFile(Context &ctx, const std::string &file)
{
    _trace(ctx, "Z funkce VQ_Lib._DeleteFile", "9");
    const bool deleted = deleteFileForced(utf8Path(file));
    _trace(ctx, "K funkce VQ_Lib._DeleteFile", "9");
    return deleted;
}

bool _DeleteTree(Context &ctx, const std::string &folder)
{
    _trace(ctx, "Z funkce VQ_Lib._DeleteTree", "9");
    const bool result = deleteTree(ctx, utf8Path(folder));
    _trace(ctx, "K funkce VQ_Lib._DeleteTree", "9");
    return result;
}

} // namespace zuna
