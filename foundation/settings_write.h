// Rewrites of a settings file that lose nobody's change: under the file's lock, from the
// file as it stands, checked again just before the rename.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace zuna {

struct Context;

// What a rewrite makes of the file's text (empty when there is no file): the new text, or
// nothing when the file stays as it is.
using SettingsEdit = std::function<std::optional<std::string>(const std::string &text)>;

// Applies edit to the settings file path. Writers take the lock of path + ".lock"; a text
// that reads shorter than what the program last held (an editor's save in progress) is read
// again after short waits; the file is compared with what was read just before the rename,
// and the rewrite starts over from the new text when it changed. A file that is read-only,
// or another user's, is left as it is. Every refusal and failure is logged with what; true
// when the file holds the edit (or needed none).
bool rewriteSettingsFile(Context &ctx, const std::string &path, const std::string &what, const SettingsEdit &edit);

} // namespace zuna
