// Command lines by the Windows rules, on every platform: callers and peers quote that way.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zuna {

// Splits a whole command line at blanks and tabs. The first token is the program name
// (quotes delimit it, backslashes are literal; empty when the line starts with a blank);
// the rest follow the C runtime rules: 2n backslashes before a quote give n and toggle
// quoting, 2n+1 give n and a literal quote, "" inside quotes is a quote.
std::vector<std::string> splitCommandLine(std::string_view commandLine);

// Splits an argument string that holds no program name (every token by the C runtime rules).
std::vector<std::string> splitArguments(std::string_view arguments);

// Quotes one argument so that splitArguments gives it back unchanged.
std::string quoteArgument(std::string_view argument);

// Joins arguments, each quoted as needed, with single blanks.
std::string joinArguments(const std::vector<std::string> &arguments);

} // namespace zuna
