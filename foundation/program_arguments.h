// The program's own command line, split by the Windows rules that its callers quote by.
#pragma once

#include <string>
#include <vector>

namespace zuna {

// The arguments after the program name, in UTF-8. On Windows the raw command line is
// split by our own splitter (the same rules the product's callers quote by); on POSIX
// the caller already passed an argument vector.
std::vector<std::string> programArguments(int argc, char *argv[]);

} // namespace zuna
