// Deleting a file whatever its read-only mark, and emptying a folder.
#pragma once

#include <string>

namespace zuna {

struct Context;

// Clears the read-only mark and deletes the file; true when it was deleted.
bool _DeleteFile(Context &ctx, const std::string &file);

// Deletes everything inside folder, not the folder itself. Stops at the first entry that
// cannot be removed and returns false; what was deleted before stays deleted. A missing or
// empty folder gives true. Links are removed, never followed.
bool _DeleteTree(Context &ctx, const std::string &folder);

} // namespace zuna
