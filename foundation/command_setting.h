// Commands taken from settings: split by the platform's command-line quoting, so that a
// quoted program path with blanks is one program and never a prefix of it.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace zuna {

// The program and its arguments. Windows: the rules of its command line (the program name
// delimited by quotes, then the C runtime rules). POSIX: a shell's quoting without any of
// its expansions: blanks separate, '...' takes everything as it stands, "..." lets a
// backslash escape only \ " $ ` and a line end, a backslash outside quotes escapes the next
// character; ; | & $ and the like are plain characters. An unclosed quote or a final lone
// backslash is refused (the reason in Czech).
std::expected<std::vector<std::string>, std::string> splitCommandSetting(std::string_view text);
std::expected<std::vector<std::string>, std::string> splitPosixCommand(std::string_view text);

// The whole command line that createProcess splits back into exactly these arguments: the
// program name in quotes when it holds a blank (it cannot hold a quote: refused), the rest
// quoted by the C runtime rules.
std::expected<std::string, std::string> commandLineOf(const std::vector<std::string> &arguments);

} // namespace zuna
