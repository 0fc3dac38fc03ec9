// How deep a JSON text nests, told without parsing it: a file the program reads back may
// nest no deeper than its format needs (the library's writer and recursive walks would
// overflow the stack on a text nested a hundred thousand levels deep).
#pragma once

#include <cstddef>
#include <string_view>

namespace zuna {

// True when no object or array of text lies deeper than maxDepth levels (the outermost is
// level 1). Brackets inside strings do not count; the text need not be valid JSON.
bool jsonNestingWithin(std::string_view text, std::size_t maxDepth);

} // namespace zuna
