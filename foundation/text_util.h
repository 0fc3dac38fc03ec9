// Small text helpers shared by the core: trimming, case-insensitive comparison.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zuna {

// Blanks and control characters (<= ' ') removed at both ends, as the product trims.
std::string_view trimView(std::string_view text);
std::string trim(std::string_view text);
bool equalsNoCase(std::string_view a, std::string_view b);
// ASCII upper/lower case; other bytes (UTF-8 sequences) stay as they are.
std::string toUpper(std::string_view text);
std::string toLower(std::string_view text);
bool startsWith(std::string_view text, std::string_view prefix);
// Position of needle in text without regard to ASCII case; npos when absent.
std::size_t findNoCase(std::string_view text, std::string_view needle, std::size_t from = 0);
// The text without a leading UTF-8 byte order mark.
std::string_view withoutUtf8Bom(std::string_view text);
// Lines of a text file: CR LF, LF and a lone CR each end a line; a final line end adds
// no empty line.
std::vector<std::string> splitLines(std::string_view text);

} // namespace zuna
