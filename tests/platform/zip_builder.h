// Builds zip archives for tests with libzip, including entries no honest archive holds.
#pragma once

#include <ctime>
#include <string>
#include <vector>

namespace zuna::test {

class ZipBuilder {
  public:
    ZipBuilder &file(std::string name, std::string content);
    // Stored without compression, so the content appears as it is in the archive's bytes.
    ZipBuilder &stored(std::string name, std::string content);
    ZipBuilder &folder(std::string name);
    // A Unix symbolic link: the content is the link's target.
    ZipBuilder &link(std::string name, std::string target);
    ZipBuilder &encrypted(std::string name, std::string content, std::string password);
    ZipBuilder &modified(std::time_t when); // for the entries added after it

    // Writes the archive; false when libzip refused.
    bool write(const std::string &path) const;

  private:
    enum class Kind { File, Stored, Folder, Link, Encrypted };
    struct Entry {
        Kind kind;
        std::string name;
        std::string content;
        std::string password;
        std::time_t modified;
    };
    std::vector<Entry> m_entries;
    std::time_t m_modified = 1700000000;
};

} // namespace zuna::test
