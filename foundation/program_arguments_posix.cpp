// Program arguments on POSIX: the argument vector as given; /proc/<pid>/cmdline shows the
// memory the vector points into.
#include "foundation/program_arguments.h"

#include <cstring>

namespace zuna {

std::vector<std::string> programArguments(int argc, char *argv[])
{
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    return arguments;
}

namespace detail {

void overwriteArgumentMemory(int argc, char *argv[], int index)
{
    if (index < argc && argv[index])
        std::memset(argv[index], '*', std::strlen(argv[index]));
}

} // namespace detail

} // namespace zuna
