// The command line of the service installer tool and the run state derived from it.
#pragma once

#include <istream>
#include <string>
#include <vector>

namespace zuna::installer {

inline constexpr const char *kServiceProgramName = "ZUNASLUZBA.EXE";
inline constexpr const char *kServiceNamePrefix = "ZUNASluzba_";
// Argument 5 given as this reads the password from standard input.
inline constexpr const char *kPasswordFromInput = "-";

struct ToolRun {
    std::string switchArg; // argument 1, compared exactly
    std::string database;
    std::string server;
    std::string user;
    std::string password;
    std::string folder;
    std::string programPath; // the folder without its trailing delimiter + the program name
    std::string serviceName;
};

// Reads arguments 1 to 6 (a missing one is empty). A password "-" is the first line of in,
// without its line end. The service folder is made absolute on POSIX (systemd runs only
// absolute paths).
ToolRun readToolArguments(const std::vector<std::string> &arguments, std::istream &in);

// The service program path of a folder: trailing delimiters removed, the platform's
// separator and the program name appended.
std::string serviceProgramPath(const std::string &folder);

// The help text of the tool, with CR LF line breaks.
const std::string &helpText();

} // namespace zuna::installer
