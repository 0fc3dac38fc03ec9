// Settings text cached by file identity.
#include "foundation/settings_cache.h"

#include "foundation/ini_file.h"

#include <mutex>

namespace zuna {

namespace {

// File times move in steps (a clock tick, up to two seconds on FAT): a file changed within
// this span of its last read may change again unseen with the same identity.
constexpr std::int64_t kClockStepNs = 2'000'000'000;

} // namespace

bool SettingsCache::Entry::stillValid() const
{
    return trusted && file.current() == file.readIdentity();
}

std::string SettingsCache::value(const std::string &path, std::string_view section, std::string_view key,
                                 ValueForm form)
{
    {
        // Shared: the workers read the trace priority for every statement at once.
        std::shared_lock lock(m_mutex);
        auto found = m_entries.find(path);
        if (found != m_entries.end() && found->second.stillValid())
            return iniValue(found->second.text, section, key, form);
    }
    std::lock_guard lock(m_mutex);
    Entry &entry = m_entries.try_emplace(path, path).first->second;
    if (entry.stillValid()) // another thread read it meanwhile
        return iniValue(entry.text, section, key, form);

    auto read = entry.file.reload();
    entry.text = read && *read ? std::move(**read) : std::string();
    if (read && *read && !entry.text.empty()) // an empty read may be an editor's save under way
        m_heldSizes[path] = entry.text.size();
    const std::optional<FileIdentity> &identity = entry.file.readIdentity();
    if (!read)
        entry.trusted = false; // unreadable now: asked again at the next line
    else if (!*read)
        entry.trusted = true; // no file: one that appears has an identity
    else
        // Trusted only once the file's last change lies well before this read.
        entry.trusted = identity && fileClockNowNs() - identity->modifiedNs > kClockStepNs;
    return iniValue(entry.text, section, key, form);
}

std::size_t SettingsCache::heldSize(const std::string &path) const
{
    std::shared_lock lock(m_mutex);
    const auto found = m_heldSizes.find(path);
    return found == m_heldSizes.end() ? 0 : found->second;
}

void SettingsCache::noteHeld(const std::string &path, std::size_t size)
{
    std::lock_guard lock(m_mutex);
    m_heldSizes[path] = size;
}

} // namespace zuna
