// Staging folder, set-aside folder and the journal of the swap.
#include "service_installer/module_staging.h"

#include "foundation/text_util.h"
#include "foundation/utf8_path.h"
#include "platform/file_ops.h"
#include "service_installer/tool_failure.h"

#include <unistd.h>

namespace zuna::installer {

namespace fs = std::filesystem;

namespace {

// Replaces files in the service folder so that a failure can be undone. Files are written through
// open, write and close into a temporary subfolder, and apply then renames them into place, moving
// the old ones to a second subfolder. Each completed change is entered in a journal, which
// rollback walks backwards. After apply the caller either calls keep or lets the destructor undo
// the swap; the destructor also clears the temporary folders.
ToolFailure writeFailure(const fs::path &path, const std::string &reason)
{
    return ToolFailure("EFCreateError", "Nelze vytvořit soubor " + utf8String(path) + ". " + reason);
}

ToolFailure swapFailure(const fs::path &path, const std::string &reason)
{
    return ToolFailure("EInOutError", "Nelze nahradit soubor " + utf8String(path) + ". " + reason);
}

bool present(const fs::path &path)
{
    std::error_code ec;
    // symlink_status looks at the link itself, so a link whose target is gone still counts as
    // present.
    return fs::exists(fs::symlink_status(path, ec));
}

void setMode(const fs::path &file, bool executable)
{
#ifndef _WIN32
    using fs::perms;
    // Gives 0644 for an ordinary file and 0755 for an executable one.
    const perms mode = perms::owner_read | perms::owner_write | perms::group_read | perms::others_read |
                       (executable ? perms::owner_exec | perms::group_exec | perms::others_exec : perms::none);
    std::error_code ec;
    fs::permissions(file, mode, ec);
#else
    (void)file;
    (void)executable;
#endif
}

} // namespace

std::string nameInFolder(const fs::path &folder, const std::string &name)
{
    std::error_code ec;
    // If the folder cannot be read, the iterator is at its end at once and name is returned
    // unchanged.
    for (const auto &entry : fs::directory_iterator(folder, ec)) {
        const std::string existing = utf8String(entry.path().filename());
        if (equalsNoCase(existing, name))
            return existing;
    }
    return name;
}

std::string refusedEntry(const std::vector<std::string> &steps)
{
    // Every step is tested, folders included: ".~ZunaSluzba-1" is refused at any depth.
    for (const std::string &step : steps)
        if (step.size() >= kStagingPrefix.size() && equalsNoCase(step.substr(0, kStagingPrefix.size()), kStagingPrefix))
            return "název je vyhrazen dočasným souborům instalace";
    if (steps.size() == 1 && equalsNoCase(steps.front(), "ZunaSluzba.ini"))
        return "konfigurační soubor služby zapisuje jen instalace";
    return {};
}

ModuleStaging::ModuleStaging(fs::path folder) : m_folder(std::move(folder)) {}

ModuleStaging::~ModuleStaging()
{
    if (m_out.is_open())
        m_out.close();
    // Must come before the folders are removed, because the old files it puts back lie in the
    // set-aside folder.
    rollback();
    removeWorkFolders();
}

fs::path ModuleStaging::makeFolder(const std::string &suffix)
{
    const std::string base = std::string(kStagingPrefix) + "-" + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const fs::path candidate = m_folder / (base + std::to_string(attempt) + suffix);
        std::error_code ec;
        // For a folder that already exists, create_directory returns false without an error, and
        // the next number is tried. Process 4711 would get ".~zunasluzba-4711-0.new" first. Lying
        // inside m_folder, it lets files be moved by a rename.
        if (fs::create_directory(candidate, ec))
            return candidate;
        if (ec)
            throw writeFailure(candidate, ec.message());
    }
    throw writeFailure(m_folder / (base + suffix), "Nelze vytvořit dočasnou složku.");
}

void ModuleStaging::open(const std::vector<std::string> &steps, bool executable)
{
    if (steps.empty())
        throw writeFailure(m_folder, "Prázdný název.");
    if (const std::string reason = refusedEntry(steps); !reason.empty())
        throw writeFailure(m_folder / utf8Path(steps.back()), reason);
    if (m_staging.empty())
        m_staging = makeFolder(".new");
    fs::path at = m_staging;
    for (std::size_t i = 0; i + 1 < steps.size(); ++i) {
        at /= utf8Path(steps[i]);
        std::error_code ec;
        fs::create_directory(at, ec);
        // The result of create_directory is not decisive, since an earlier entry may have made the
        // folder. What counts is that a real folder, not a link, stands there now.
        if (!fs::is_directory(fs::symlink_status(at, ec)))
            throw writeFailure(at, "Složku nelze vytvořit.");
    }
    at /= utf8Path(steps.back());
    m_out.open(at, std::ios::binary | std::ios::out | std::ios::trunc);
    if (!m_out.is_open())
        throw writeFailure(at, "Soubor nelze otevřít.");
    m_writing = at;
    // Opening with trunc has already replaced the bytes of an earlier file with the same steps. A
    // second list entry would make the swap rename a staged file that has already moved.
    bool known = false;
    for (const Staged &file : m_files)
        known = known || file.steps == steps;
    if (!known)
        m_files.push_back({steps, at});
    setMode(at, executable);
}

void ModuleStaging::write(std::string_view block)
{
    m_out.write(block.data(), static_cast<std::streamsize>(block.size()));
    if (!m_out)
        throw writeFailure(m_writing, "Zápis selhal.");
}

void ModuleStaging::close()
{
    m_out.close();
    // Buffered bytes may be written only at the close, so a full disk can show up here after every
    // write succeeded.
    if (!m_out)
        throw writeFailure(m_writing, "Zápis selhal.");
}

void ModuleStaging::stage(const std::vector<std::string> &steps, std::string_view bytes, bool executable)
{
    open(steps, executable);
    write(bytes);
    close();
}

void ModuleStaging::retire(const std::string &name)
{
    m_retired.push_back(name);
}

void ModuleStaging::setAside(const fs::path &target)
{
    if (m_aside.empty())
        m_aside = makeFolder(".old");
    // Numbered names keep files of the same name from different subfolders apart.
    const fs::path aside = m_aside / std::to_string(m_asideCount++);
    std::error_code ec;
    fs::rename(target, aside, ec);
    if (ec)
        throw swapFailure(target, ec.message());
    // Noted only after the rename succeeded, so that rollback does not try to undo a move that
    // never happened.
    m_journal.push_back({Step::SetAside, target, aside});
}

fs::path ModuleStaging::targetOf(const std::vector<std::string> &steps)
{
    fs::path parent = m_folder;
    for (std::size_t i = 0; i + 1 < steps.size(); ++i) {
        // Only the first step is matched without case against the existing names; deeper steps are
        // used as given.
        parent /= utf8Path(i == 0 ? nameInFolder(m_folder, steps[i]) : steps[i]);
        // Tested before anything else, as following a link could put files outside the service
        // folder.
        if (isLinkOrJunction(parent))
            throw swapFailure(parent, "Cesta vede přes odkaz.");
        std::error_code ec;
        if (!present(parent)) {
            if (!fs::create_directory(parent, ec))
                throw swapFailure(parent, ec ? ec.message() : "Složku nelze vytvořit.");
            m_journal.push_back({Step::MadeFolder, parent, {}});
        } else if (!fs::is_directory(fs::symlink_status(parent, ec))) {
            throw swapFailure(parent, "Na místě složky je soubor.");
        }
    }
    return parent / utf8Path(steps.size() == 1 ? nameInFolder(m_folder, steps.back()) : steps.back());
}

void ModuleStaging::place(const Staged &file)
{
    const fs::path target = targetOf(file.steps);
    if (isLinkOrJunction(target))
        throw swapFailure(target, "Cíl je odkaz.");
    std::error_code ec;
    if (present(target)) {
        if (!fs::is_regular_file(fs::symlink_status(target, ec)))
            throw swapFailure(target, "Na místě souboru je složka.");
        setAside(target);
    }
    // The old file is out of the way by now. If this rename fails, the journal already holds the
    // set-aside entry and apply puts the file back.
    fs::rename(file.staged, target, ec);
    if (ec)
        throw swapFailure(target, ec.message());
    m_journal.push_back({Step::Placed, target, {}});
}

void ModuleStaging::apply()
{
    // Set before the first change, because rollback does nothing while it is false and a failure
    // halfway must be undone.
    m_applied = true;
    try {
        // Old files leave before new ones arrive; the other way round, a new file bearing a
        // retired name would itself be taken away.
        for (const std::string &name : m_retired) {
            const fs::path old = m_folder / utf8Path(nameInFolder(m_folder, name));
            std::error_code ec;
            // A missing file or a folder of that name is passed over; a link is moved aside
            // itself, not its target.
            if (fs::is_regular_file(fs::symlink_status(old, ec)) || isLinkOrJunction(old))
                setAside(old);
        }
        for (const Staged &file : m_files)
            place(file);
    } catch (...) {
        rollback();
        throw;
    }
}

void ModuleStaging::noteCreated(const fs::path &file)
{
    // Entered as Placed, so rollback deletes it. Call this between apply and keep, which empties
    // the journal.
    m_journal.push_back({Step::Placed, file, {}});
}

void ModuleStaging::rollback()
{
    if (!m_applied || m_kept)
        return;
    // Newest first: for a replaced file the journal holds SetAside, then Placed, so the new file
    // is removed before the old one returns to its name. A made folder is removed after the files
    // placed in it, as fs::remove takes only an empty folder.
    for (auto it = m_journal.rbegin(); it != m_journal.rend(); ++it) {
        std::error_code ec;
        switch (it->step) {
        case Step::Placed:
            fs::remove(it->path, ec);
            break;
        case Step::SetAside:
            fs::rename(it->other, it->path, ec);
            break;
        case Step::MadeFolder:
            fs::remove(it->path, ec);
            break;
        }
        // A failed step is recorded and the loop goes on, so the remaining files are still
        // restored.
        if (ec)
            m_problems.push_back(utf8String(it->path) + ": " + ec.message());
    }
    m_journal.clear();
    // Makes a second call, such as the destructor's after a failed apply, do nothing.
    m_applied = false;
}

void ModuleStaging::keep()
{
    // From here rollback has no effect. The old files themselves go when the destructor removes
    // the set-aside folder.
    m_kept = true;
    m_journal.clear();
}

void ModuleStaging::removeWorkFolders()
{
    std::error_code ec;
    if (!m_staging.empty())
        fs::remove_all(m_staging, ec);
    // An old file that could not be put back stays where it was set aside.
    if (!m_aside.empty() && m_problems.empty())
        fs::remove_all(m_aside, ec);
}

} // namespace zuna::installer
