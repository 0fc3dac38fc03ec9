// Settings text cached by file identity.
#include "foundation/settings_cache.h"

#include "foundation/ini_file.h"

#include <shared_mutex>

namespace zuna {

namespace {

// File times move in steps (a clock tick, up to two seconds on FAT): a file changed within
// this span of its last read may change again unseen with the same identity.
constexpr std::int64_t kClockStepNs = 2'000'000'000;

} // namespace

std::string SettingsCache::value(const std::string &path, std::string_view section, std::string_view key)
{
    const std::optional<FileIdentity> identity = fileIdentity(path);
    {
        // Shared: the workers read the trace priority for every statement at once.
        std::shared_lock lock(m_mutex);
        auto found = m_entries.find(path);
        if (found != m_entries.end() && found->second.trusted && found->second.identity == identity)
            return iniValue(found->second.text, section, key);
    }
    std::lock_guard lock(m_mutex);

    Entry entry;
    entry.identity = identity;
    if (identity) {
        const auto read = readWholeFile(path);
        if (read && *read)
            entry.text = std::move(**read);
        // Trusted only once the file's last change lies well before this read.
        entry.trusted = read.has_value() && fileIdentity(path) == identity &&
                        fileClockNowNs() - identity->modifiedNs > kClockStepNs;
    } else {
        entry.trusted = true; // no file: a file that appears has an identity
    }
    std::string result = iniValue(entry.text, section, key);
    m_entries.insert_or_assign(path, std::move(entry));
    return result;
}

} // namespace zuna
