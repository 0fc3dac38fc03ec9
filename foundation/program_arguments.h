// The program's own command line, split by the Windows rules that its callers quote by, and
// the password argument of the automatic modes kept out of other users' sight.
#pragma once

#include <istream>
#include <string>
#include <vector>

namespace zuna {

// The arguments after the program name, in UTF-8. On Windows the raw command line is
// split by our own splitter (the same rules the product's callers quote by); on POSIX
// the caller already passed an argument vector.
std::vector<std::string> programArguments(int argc, char *argv[]);

// After /AUTO, /ZUNASTART, /SLUZBASTART or /REINSTAUTO the second argument is a password:
// "-" there is replaced in arguments by the first line of input (without its line end);
// any other value is overwritten with '*' in the process's own argument memory (what other
// users read from /proc/<pid>/cmdline; on Windows the process command line in its
// parameter block and the runtime's copies), so that arguments holds the only copy. Call
// first thing in main, after programArguments.
void takePasswordArgument(int argc, char *argv[], std::vector<std::string> &arguments, std::istream &input);

namespace detail {
// The platform part: overwrites argument number index (0 is the program) in argv and in
// whatever else the system shows of the command line.
void overwriteArgumentMemory(int argc, char *argv[], int index);
} // namespace detail

} // namespace zuna
