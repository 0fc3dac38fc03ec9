// File masks with the wildcards * and ?, matched as Windows matches file names.
#pragma once

#include <string_view>

namespace zuna {

// True when name matches mask: * stands for any run of characters (folder separators
// included), ? for one character, letters without regard to ASCII case. A mask ending in
// ".*" also matches a name without extension, so "*.*" matches every name.
bool matchesFileMask(std::string_view name, std::string_view mask);

} // namespace zuna
