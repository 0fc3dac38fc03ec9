// Temporary files beside their targets, then renames.
#include "service_installer/module_staging.h"

#include "platform/file_ops.h"
#include "foundation/utf8_path.h"
#include "foundation/text_util.h"
#include "service_installer/tool_failure.h"

#include <fstream>

namespace zuna::installer {

namespace fs = std::filesystem;

namespace {

ToolFailure writeFailure(const fs::path &path, const std::string &reason)
{
    return ToolFailure("EFCreateError", "Nelze vytvořit soubor " + utf8String(path) + ". " + reason);
}

// A new file under a name no file has yet, in folder.
fs::path openTemporary(const fs::path &folder, std::ofstream &out)
{
    for (int attempt = 0; attempt < 1000; ++attempt) {
        fs::path candidate = folder / (".~zunasluzba" + std::to_string(attempt) + ".tmp");
        out.open(candidate, std::ios::binary | std::ios::out | std::ios::noreplace);
        if (out.is_open())
            return candidate;
        out.clear();
    }
    throw writeFailure(folder / ".~zunasluzba.tmp", "Nelze vytvořit dočasný soubor.");
}

// Creates the folders of the steps below root; none of them may be a link.
fs::path targetFolder(const fs::path &root, const std::vector<std::string> &steps)
{
    fs::path at = root;
    for (std::size_t i = 0; i + 1 < steps.size(); ++i) {
        at /= utf8Path(i == 0 ? nameInFolder(root, steps[i]) : steps[i]);
        if (isLinkOrJunction(at))
            throw writeFailure(at, "Cesta vede přes odkaz.");
        std::error_code ec;
        fs::create_directory(at, ec);
        if (!fs::is_directory(at))
            throw writeFailure(at, ec.message());
    }
    return at;
}

} // namespace

std::string nameInFolder(const fs::path &folder, const std::string &name)
{
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(folder, ec)) {
        const std::string existing = utf8String(entry.path().filename());
        if (equalsNoCase(existing, name))
            return existing;
    }
    return name;
}

ModuleStaging::~ModuleStaging()
{
    for (const auto &[target, temporary] : m_staged) {
        std::error_code ec;
        fs::remove(temporary, ec);
    }
}

void ModuleStaging::stage(const std::vector<std::string> &steps, std::string_view bytes, bool executable)
{
    if (steps.empty())
        return;
    const fs::path folder = targetFolder(m_folder, steps);
    const std::string name = steps.size() == 1 ? nameInFolder(folder, steps.back()) : steps.back();
    const fs::path target = folder / utf8Path(name);
    if (isLinkOrJunction(target))
        throw writeFailure(target, "Cíl je odkaz.");
    std::ofstream out;
    const fs::path temporary = openTemporary(folder, out);
    // Recorded at once, so a failed write below is cleaned up with the rest.
    if (const auto earlier = m_staged.find(target); earlier != m_staged.end()) {
        std::error_code ec;
        fs::remove(earlier->second, ec);
    }
    m_staged[target] = temporary;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out)
        throw writeFailure(target, "Zápis selhal.");
#ifndef _WIN32
    using fs::perms;
    const perms mode = perms::owner_read | perms::owner_write | perms::group_read | perms::others_read |
                       (executable ? perms::owner_exec | perms::group_exec | perms::others_exec : perms::none);
    std::error_code ec;
    fs::permissions(temporary, mode, ec);
#else
    (void)executable;
#endif
}

void ModuleStaging::commit()
{
    while (!m_staged.empty()) {
        const auto it = m_staged.begin();
        std::error_code ec;
        fs::rename(it->second, it->first, ec);
        if (ec)
            throw writeFailure(it->first, ec.message());
        m_staged.erase(it);
    }
}

} // namespace zuna::installer
