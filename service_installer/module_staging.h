// The service folder changes all or nothing: every new file is first written into a staging
// folder beside the service's files; the swap then sets each old file aside and renames the
// new one in, and any failure puts every old file back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace zuna::installer {

// Names the staging and set-aside folders begin with (any case); no entry may use them.
inline constexpr std::string_view kStagingPrefix = ".~zunasluzba";

class ModuleStaging {
  public:
    explicit ModuleStaging(std::filesystem::path folder);
    // Puts the old files back unless kept, and removes the staging folder.
    ~ModuleStaging();
    ModuleStaging(const ModuleStaging &) = delete;
    ModuleStaging &operator=(const ModuleStaging &) = delete;

    // A new file at steps below the folder, written block by block (ToolFailure when it
    // cannot be). A later file of the same steps replaces an earlier one. executable: the
    // file gets its executable bits on POSIX.
    void open(const std::vector<std::string> &steps, bool executable);
    void write(std::string_view block);
    void close();
    void stage(const std::vector<std::string> &steps, std::string_view bytes, bool executable);
    // A file of the folder that the swap removes (set aside like a replaced one).
    void retire(const std::string &name);

    // The swap. On a failure every change is undone before the ToolFailure leaves.
    void apply();
    // A file made after the swap (the configuration file): removed by a rollback.
    void noteCreated(const std::filesystem::path &file);
    // Undoes an applied swap (nothing when none was applied or it was kept).
    void rollback();
    // The swap stays: the old files are deleted.
    void keep();

    std::size_t size() const { return m_files.size(); }
    // Problems met while undoing (an old file that could not be put back stays set aside).
    const std::vector<std::string> &rollbackProblems() const { return m_problems; }

  private:
    struct Staged {
        std::vector<std::string> steps;
        std::filesystem::path staged;
    };
    enum class Step { SetAside, Placed, MadeFolder };
    struct Change {
        Step step;
        std::filesystem::path path;  // the target (or the folder made)
        std::filesystem::path other; // where it was set aside
    };

    std::filesystem::path makeFolder(const std::string &suffix);
    std::filesystem::path targetOf(const std::vector<std::string> &steps);
    void setAside(const std::filesystem::path &target);
    void place(const Staged &file);
    void removeWorkFolders();

    std::filesystem::path m_folder;
    std::filesystem::path m_staging; // made on the first file
    std::filesystem::path m_aside;   // made on the first file set aside
    std::vector<Staged> m_files;
    std::vector<std::string> m_retired;
    std::vector<Change> m_journal;
    std::vector<std::string> m_problems;
    std::ofstream m_out;
    std::filesystem::path m_writing;
    std::uint64_t m_asideCount = 0;
    bool m_applied = false;
    bool m_kept = false;
};

// The name a file of the list gets in folder: an existing file that differs only in case
// keeps its name (so a case-sensitive system replaces it rather than adding a second one).
std::string nameInFolder(const std::filesystem::path &folder, const std::string &name);

// Whether steps may be written into the service folder: no step may use the staging
// prefix, and the configuration file is the tool's own. The reason, or empty.
std::string refusedEntry(const std::vector<std::string> &steps);

} // namespace zuna::installer
