// The password argument of the automatic modes: read from input or hidden in place.
#include "foundation/program_arguments.h"

#include "foundation/text_util.h"

namespace zuna {

namespace {

bool takesPassword(const std::string &argument)
{
    for (const char *mode : {"/AUTO", "/ZUNASTART", "/SLUZBASTART", "/REINSTAUTO"}) {
        if (equalsNoCase(argument, mode))
            return true;
    }
    return false;
}

} // namespace

void takePasswordArgument(int argc, char *argv[], std::vector<std::string> &arguments, std::istream &input)
{
    if (arguments.size() < 2 || !takesPassword(arguments[0]))
        return;
    if (arguments[1] == "-") {
        std::string line;
        std::getline(input, line);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        arguments[1] = std::move(line);
        return;
    }
    detail::overwriteArgumentMemory(argc, argv, 2);
}

} // namespace zuna
