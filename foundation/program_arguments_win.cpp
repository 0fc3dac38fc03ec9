// Program arguments on Windows: the raw command line split by our own Windows-rule splitter.
#include "foundation/program_arguments.h"

#include "foundation/win_command_line.h"

#include <windows.h>

namespace zuna {

namespace {

std::string toUtf8(const wchar_t *text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1)
        return {};
    std::string out(static_cast<std::size_t>(size - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}

} // namespace

std::vector<std::string> programArguments(int, char *[])
{
    std::vector<std::string> all = splitCommandLine(toUtf8(GetCommandLineW()));
    if (!all.empty())
        all.erase(all.begin()); // the program name
    return all;
}

} // namespace zuna
