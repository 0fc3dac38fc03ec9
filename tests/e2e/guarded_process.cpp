// The time guard of the end-to-end runs.
#include "tests/e2e/guarded_process.h"

namespace zuna::test {

// Puts the guard's options and the program ahead of the caller's arguments, since timeout takes
// what follows the duration as the command. A limit of 60 s gives --kill-after=5 60 program, then
// the arguments.
std::expected<services::ProcessOutput, std::string> runGuarded(const std::string &program,
                                                               const std::vector<std::string> &arguments,
                                                               std::string_view input,
                                                               std::chrono::seconds limit)
{
    std::vector<std::string> guarded{"--kill-after=5", std::to_string(limit.count()), program};
    guarded.insert(guarded.end(), arguments.begin(), arguments.end());
    return services::runProcess("timeout", guarded, input);
}

} // namespace zuna::test
