// The test program plays the child of the process tests when started with a role argument.
#pragma once

#include <optional>
#include <string>

namespace zuna::test {

// The full path of this test program.
std::string selfPath();

// Runs the child role named by the arguments and gives its exit code; nothing when the
// arguments name no role (the program then runs the tests).
std::optional<int> runChildRole(int argc, char *argv[]);

} // namespace zuna::test
