// INI settings files: sections and keys without regard to case, values trimmed.
#pragma once

#include "foundation/settings_cache.h"

#include <string>
#include <string_view>

namespace zuna {

struct Context;

// Reads the value of key in section of file; empty when the file, section or key is missing.
std::string _ReadIni(std::string_view section, std::string_view key, const std::string &file);
// The same over the text of a settings file.
std::string iniValue(std::string_view text, std::string_view section, std::string_view key,
                     ValueForm form = ValueForm::AsRead);

// Whether a value may stand in a settings file: no line break, NUL or other control
// character (C0, DEL, C1, the Unicode line and paragraph separators).
bool storableSettingValue(std::string_view value);

// Writes key=value into file only when the stored value differs; the rest of the file
// stays as it was, other writers' changes included (see rewriteSettingsFile). A value that
// is not storable is refused. Returns true, as the callers expect; a refusal or a failed
// write is logged.
bool _WriteIni(Context &ctx, std::string_view section, std::string_view key, std::string_view value,
               const std::string &file);

// The settings file of the run (setupzuna.ini) and the file of settings that are ours
// to store (setupzuna.local.ini). Read from memory until the file changes: an edit takes
// effect at the next call.
std::string readSetting(const Context &ctx, std::string_view section, std::string_view key);
std::string readLocalSetting(const Context &ctx, std::string_view section, std::string_view key,
                             ValueForm form = ValueForm::AsRead);

} // namespace zuna
