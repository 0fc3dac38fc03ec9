// Where a batch stands in its script, found without copying it.
#pragma once

#include <cstddef>

namespace zuna {

// Byte offsets into a script's text, or line indices into a list of lines: first is the
// batch's first line, last the start of the "GO" line that closes it (or the script's end).
struct ScriptSpan {
    std::size_t first = 0;
    std::size_t last = 0;
};

} // namespace zuna
