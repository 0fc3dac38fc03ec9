// Temporary folders and file helpers for tests.
#include "tests/support/temp_dir.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>

namespace zuna::test {

// Creates a uniquely named folder for a test and deletes it with its contents afterwards, next to
// helpers that read, write and inspect files. The constructor tries up to 100 random names and
// throws if none can be created, so a constructed object always has a folder. The helpers do not
// throw on a missing file; they give an empty text or "0000" instead.
TempDir::TempDir()
{
    // create_directory fails on an existing name, so a taken name is never shared.
    std::random_device seed;
    std::mt19937_64 random(seed());
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = base / ("zuna-test-" + std::to_string(random() % 1000000000000ULL));
        std::error_code ec;
        if (std::filesystem::create_directory(candidate, ec)) {
            m_path = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir()
{
    // Errors go into ec because a destructor must not throw; cleaning up is best effort. A folder
    // gets its permissions before increment descends into it, so its contents can be listed.
    std::error_code ec;
    // Read-only entries left by a test must not keep the folder alive.
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(m_path, ec);
}

std::string readFile(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeFile(const std::filesystem::path &path, const std::string &content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

std::string modeOf(const std::filesystem::path &file)
{
    std::error_code ec;
    const auto perms = std::filesystem::status(file, ec).permissions();
    if (ec)
        return "0000";
    char text[8];
    // The mask keeps the setuid, setgid and sticky bits as the first digit: a sticky folder open
    // to all gives "1777".
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(perms) & 07777u);
    return text;
}

} // namespace zuna::test
