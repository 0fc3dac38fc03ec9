// Child roles: write the arguments as the program reads them, exit with a given code, echo
// the standard input (after a flood of output), rewrite a file, or play a service.
#include "tests/windows/child_role.h"

#include "foundation/file_io.h"
#include "foundation/program_arguments.h"
#include "foundation/utf8_path.h"
#include "tests/windows/service_role.h"

#include <windows.h>

#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <fstream>
#include <string>
#include <vector>

namespace zuna::test {
namespace {

std::string narrow(const wchar_t *text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
    if (size > 1)
        WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}

// What the system's own splitter makes of this process's command line.
std::vector<std::string> systemSplit()
{
    int count = 0;
    wchar_t **args = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> out;
    for (int i = 1; i < count; ++i) // without the program name, as programArguments
        out.push_back(narrow(args[i]));
    LocalFree(args);
    return out;
}

// One argument a line, lengths first, so that blanks and line ends stay visible.
void writeArguments(std::ofstream &out, const std::vector<std::string> &arguments)
{
    out << arguments.size() << '\n';
    for (const std::string &argument : arguments)
        out << argument.size() << ':' << argument << '\n';
}

// The arguments after the exit code, then everything read from standard input, to standard
// output; a fixed line to standard error.
int echoInput(int argc, char *argv[])
{
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    const std::vector<std::string> own = programArguments(argc, argv);
    const std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    std::string out = std::to_string(own.size() - 2) + '\n';
    for (std::size_t i = 2; i < own.size(); ++i)
        out += std::to_string(own[i].size()) + ':' + own[i] + '\n';
    out += input;
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fputs("chybový výstup\n", stderr);
    return std::atoi(own.at(1).c_str());
}

// Size bytes to standard output and as many to standard error before a byte of the input is
// read, then the whole input back to standard output: a parent that writes all the input
// before it reads waits for ever.
int floodThenEcho(const char *size)
{
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    const std::size_t count = std::strtoull(size, nullptr, 10);
    const std::string out(count, 'o'), err(count, 'e');
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    std::fwrite(err.data(), 1, err.size(), stderr);
    std::fflush(stderr);
    const std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    std::fwrite(input.data(), 1, input.size(), stdout);
    return 0;
}

// Rewrites path count times with texts of its own (the writer's letter, count times over).
int rewriteMany(int argc, char *argv[])
{
    if (argc < 5)
        return 2;
    const std::vector<std::string> own = programArguments(argc, argv);
    const char letter = own.at(2).at(0);
    const int count = std::atoi(own.at(3).c_str());
    int faults = 0;
    for (int n = 0; n < count; ++n)
        faults += replaceFileContent(own.at(1), std::string(1000 + static_cast<std::size_t>(n) * 97, letter)) ? 0 : 1;
    return faults;
}

} // namespace

std::string selfPath()
{
    wchar_t buffer[4096];
    const DWORD length = GetModuleFileNameW(nullptr, buffer, 4096);
    return narrow(std::wstring(buffer, length).c_str());
}

std::optional<int> runChildRole(int argc, char *argv[])
{
    if (argc < 3)
        return std::nullopt;
    const std::string role = argv[1];
    if (role == "--exit-with")
        return std::atoi(argv[2]);
    if (role == "--service")
        return runServiceRole(argv[2]);
    if (role == "--echo")
        return echoInput(argc, argv);
    if (role == "--flood")
        return floodThenEcho(argv[2]);
    if (role == "--rewrite")
        return rewriteMany(argc, argv);
    if (role == "--wait-ms") {
        Sleep(static_cast<DWORD>(std::atoi(argv[2])));
        return 0;
    }
    if (role != "--write-arguments")
        return std::nullopt;
    // argv[2] is the output file; the program's own reading comes from GetCommandLineW.
    const std::vector<std::string> own = programArguments(argc, argv);
    std::ofstream out(utf8Path(own.at(1)), std::ios::binary);
    writeArguments(out, own);
    writeArguments(out, systemSplit());
    return 0;
}

} // namespace zuna::test
