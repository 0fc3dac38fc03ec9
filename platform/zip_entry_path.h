// Which stored names of a zip archive may be extracted, and where they go.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace zuna {

enum class EntryRefusal {
    AbsolutePath,      // "/x", "\\server\x", "C:\x", "C:x"
    LeavesDestination, // a ".." step (or any step of dots and blanks only), or no name at all
    Link,              // a symbolic link
};

// The folder and file names of a stored entry name, to be placed under the destination.
// Backslashes count as separators, as archives written on Windows may use them; "." and
// empty steps are dropped. A directory entry's trailing separator gives no extra step.
std::expected<std::vector<std::string>, EntryRefusal> entryComponents(std::string_view storedName);

// Whether the entry's external attributes mark a symbolic link (made on a Unix system).
bool isLinkEntry(unsigned char madeBySystem, unsigned int externalAttributes);

// The reason as the log states it.
std::string refusalText(EntryRefusal refusal);

} // namespace zuna
