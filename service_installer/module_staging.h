// Files written beside their targets under temporary names and renamed into place only when
// every one of them was written: a damaged module never leaves a service half replaced.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zuna::installer {

class ModuleStaging {
  public:
    explicit ModuleStaging(std::filesystem::path folder) : m_folder(std::move(folder)) {}
    ~ModuleStaging(); // removes what was not committed
    ModuleStaging(const ModuleStaging &) = delete;
    ModuleStaging &operator=(const ModuleStaging &) = delete;

    // Writes bytes for the file at steps below the folder (ToolFailure when it cannot).
    // executable: the file gets its executable bits on POSIX.
    void stage(const std::vector<std::string> &steps, std::string_view bytes, bool executable);
    // Renames every staged file onto its target (ToolFailure at the first that fails).
    void commit();
    std::size_t size() const { return m_staged.size(); }

  private:
    std::filesystem::path m_folder;
    std::map<std::filesystem::path, std::filesystem::path> m_staged; // target -> temporary
};

// The name a file of the list gets in folder: an existing file that differs only in case
// keeps its name (so a case-sensitive system replaces it rather than adding a second one).
std::string nameInFolder(const std::filesystem::path &folder, const std::string &name);

} // namespace zuna::installer
