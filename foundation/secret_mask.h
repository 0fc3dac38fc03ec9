// Keeps passwords out of logs and messages.
#pragma once

#include <string>
#include <string_view>

namespace zuna {

inline constexpr std::string_view kMaskedSecret = "*****";

// Replaces the value of every Password= / PWD= key (any case, braced or not) and every
// occurrence of password (when not empty) by asterisks.
std::string maskSecrets(std::string_view text, std::string_view password);

} // namespace zuna
