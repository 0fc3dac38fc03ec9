// Keeps passwords out of logs and messages.
#pragma once

#include <string>
#include <string_view>

namespace zuna {

inline constexpr std::string_view kMaskedSecret = "*****";

// Replaces by asterisks the value of every Password= / PWD= key (any case; a braced
// value with its braces, a quoted one inside its quotes, a plain one up to ';' or the
// line end) and every occurrence of password (when not empty; one shorter than four
// characters only where it is not part of a longer word).
std::string maskSecrets(std::string_view text, std::string_view password);

} // namespace zuna
