// Names compared without regard to case, Czech and other accented letters included.
#pragma once

#include <string>
#include <string_view>

namespace zuna {

// The UTF-8 text with the letters of Latin (Basic, Latin-1, Extended-A), Greek and
// Cyrillic in their small form; other characters and invalid bytes stay as they are.
std::string foldCase(std::string_view text);
bool equalsFolded(std::string_view a, std::string_view b);

} // namespace zuna
