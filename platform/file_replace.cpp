// Temporary files beside their target, renamed into place.
#include "platform/file_replace.h"

#include "platform/file_ops.h"
#include "foundation/utf8_path.h"

#include <vector>

namespace zuna {

namespace fs = std::filesystem;

// Puts files in place by rename, so the target's name leads to whole content. moveFileWhole tries
// a plain rename first, then falls back to copyBeside, which fills a file from openTemporary, and
// hands that copy to replaceFile. Whoever receives a temporary path must rename or remove it, as
// nothing else cleans it up.
std::optional<fs::path> openTemporary(const fs::path &folder, std::ofstream &out)
{
    constexpr int kAttempts = 100;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        fs::path candidate = folder / ("~zuna" + std::to_string(attempt) + ".tmp");
        // With noreplace the open fails on a name already taken, so checking and creating are one
        // step and two programs cannot get the same file.
        out.open(candidate, std::ios::binary | std::ios::out | std::ios::noreplace);
        if (out.is_open())
            return candidate;
        out.clear();
    }
    return std::nullopt;
}

std::error_code replaceFile(const fs::path &temporary, const fs::path &target)
{
    std::error_code ec;
    fs::rename(temporary, target, ec);
    std::error_code statusError;
    // A real folder is never deleted for the retry. When the retry runs, its result overwrites the
    // first error.
    if (ec && !fs::is_directory(fs::symlink_status(target, statusError)) && deleteFileForced(target))
        fs::rename(temporary, target, ec);
    return ec;
}

namespace {

std::expected<void, std::string> failure(const fs::path &file, const std::string &reason)
{
    return std::unexpected("Soubor " + utf8String(file) + " nelze zapsat: " + reason);
}

// The copy of source in a temporary file beside target; removed again when it fails.
std::expected<fs::path, std::string> copyBeside(const fs::path &source, const fs::path &target)
{
    std::ifstream in(source, std::ios::binary);
    if (!in)
        return std::unexpected("Soubor " + utf8String(source) + " nelze číst");
    std::ofstream out;
    const std::optional<fs::path> temporary = openTemporary(target.parent_path(), out);
    if (!temporary)
        return std::unexpected(failure(target, "dočasný soubor nelze vytvořit").error());
    std::vector<char> block(1024 * 1024);
    // The last read is usually short and sets the fail state, so gcount keeps the loop going for
    // the tail: 2.5 MiB gives two full blocks, then half a block.
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
        if (!out.write(block.data(), in.gcount()))
            break;
    }
    const bool read = in.eof() && !in.bad();
    // Closing flushes what is still buffered, so out is tested only afterwards; a full disk may
    // show up first here.
    out.close();
    if (read && out)
        return *temporary;
    std::error_code ec;
    fs::remove(*temporary, ec);
    return std::unexpected(failure(target, read ? "zápis selhal" : "čtení zdroje selhalo").error());
}

} // namespace

std::expected<void, std::string> moveFileWhole(const fs::path &source, const fs::path &target)
{
    std::error_code ec;
    fs::rename(source, target, ec);
    if (!ec)
        return {};
    const auto copy = copyBeside(source, target);
    if (!copy)
        return std::unexpected(copy.error());
    if (const std::error_code replaced = replaceFile(*copy, target)) {
        fs::remove(*copy, ec);
        return failure(target, replaced.message());
    }
    fs::remove(source, ec);
    return {};
}

} // namespace zuna
