// Keeps passwords out of logs and messages.
#pragma once

#include <string>
#include <string_view>

namespace zuna {

inline constexpr std::string_view kMaskedSecret = "*****";

// First every occurrence of password (when not empty) in each form it takes in a log
// line: as typed, with ' doubled (SQL literals), " doubled (OLE DB quotes) or } doubled
// (ODBC braces); one shorter than four characters only where it is not part of a longer
// word, judged with masked neighbours as no word. Then the value of every Password= /
// PWD= key (any case; a braced value with its braces up to where either the ODBC or the
// FreeTDS brace rule ends it, a quoted or N'..' one inside its quotes, a plain one up to
// ';' or the line end), wherever the key stands, also inside another key's value: what
// came before never hides one.
std::string maskSecrets(std::string_view text, std::string_view password);

} // namespace zuna
