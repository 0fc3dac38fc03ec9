// Running a program with an argument vector, text on its standard input and its output
// collected: systemctl for the service manager, the service installer tool for the window.
#pragma once

#include <chrono>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace zuna::services {

struct ProcessOutput {
    int exitCode = -1;
    std::string out; // standard output
    std::string err; // standard error
    bool timedOut = false; // the program was ended after the time limit
};

// Starts program (a path, or a name looked up in PATH) with the arguments one by one, never
// through a shell; writes input to its standard input and closes it; waits for the end.
// The error is the system's text when the program cannot be started. A positive timeout
// ends (kills) a program still running after it.
std::expected<ProcessOutput, std::string> runProcess(const std::string &program,
                                                     const std::vector<std::string> &arguments,
                                                     std::string_view input = {},
                                                     std::chrono::milliseconds timeout = {});

} // namespace zuna::services
