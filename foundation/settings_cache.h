// The settings files' text kept in memory until the file changes: the log filter reads
// [DEBUG] Priorita for every line, from every thread.
#pragma once

#include "foundation/file_io.h"

#include <map>
#include <shared_mutex>
#include <string>
#include <string_view>

namespace zuna {

// A value as the system's profile functions return it (trimmed, one pair of matching quotes
// removed), or as written (trimmed only): a command setting keeps its quotes for the split.
enum class ValueForm { AsRead, AsWritten };

class SettingsCache {
  public:
    // The value of key in section of the file as it is now (empty when there is no file, or it
    // cannot be read, or it lacks the key), as _ReadIni reads it. The file is read again when its identity (size, times, file number) changed, or while its
    // last change is too recent for the file system's clock to have told a later edit apart.
    // Where the file can be held open, telling that costs an fstat and no path lookup.
    std::string value(const std::string &path, std::string_view section, std::string_view key,
                      ValueForm form = ValueForm::AsRead);

    // The size of the file's text as this program last held it (read here, or written by
    // the settings writer); 0 when it held none. A rewrite that reads less waits for a
    // save in progress to end.
    std::size_t heldSize(const std::string &path) const;
    void noteHeld(const std::string &path, std::size_t size);

  private:
    struct Entry {
        explicit Entry(const std::string &path) : file(path) {}
        bool stillValid() const;

        HeldFile file;
        std::string text;
        bool trusted = false;
    };

    mutable std::shared_mutex m_mutex;
    std::map<std::string, Entry, std::less<>> m_entries;
    std::map<std::string, std::size_t, std::less<>> m_heldSizes;
};

} // namespace zuna
