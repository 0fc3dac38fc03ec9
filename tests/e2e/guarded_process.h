// A program of the build run as a real process under a time guard, so that a test fails
// instead of hanging when the program never ends.
#pragma once

#include "services/process_pipe.h"

#include <chrono>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace zuna::test {

// The exit code the guard gives a program it had to stop.
inline constexpr int kGuardStopped = 124;

// Runs program with the arguments under coreutils' timeout: after limit it is terminated,
// five seconds later killed.
std::expected<services::ProcessOutput, std::string> runGuarded(const std::string &program,
                                                               const std::vector<std::string> &arguments,
                                                               std::string_view input,
                                                               std::chrono::seconds limit);

} // namespace zuna::test
