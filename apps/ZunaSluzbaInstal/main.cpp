// ZunaSluzbaInstal: the service installer tool's entry.
#include "database/odbc/odbc_connection.h"
#include "foundation/program_arguments.h"
#include "service_installer/tool_run.h"

#include <filesystem>
#include <iostream>

#ifdef _WIN32
#include "platform/wide_text_win.h"
#include <windows.h>
#endif

namespace {

// The folder of the running program, where its settings lie.
std::string programFolder()
{
#ifdef _WIN32
    wchar_t buffer[32768];
    const DWORD length = GetModuleFileNameW(nullptr, buffer, 32768);
    return zuna::narrow(std::filesystem::path(std::wstring(buffer, length)).parent_path().wstring());
#else
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().string();
#endif
}

} // namespace

int main(int argc, char **argv)
{
    zuna::OdbcConnectionFactory connections;
    zuna::installer::ToolEnvironment env{connections, nullptr, zuna::systemClock(), {}, {}};
    env.programFolder = programFolder();
#ifdef _WIN32
    SetConsoleOutputCP(CP_UTF8);
    // The tool has no console of its own when started hidden; the help is a message window.
    env.helpWindow = [](const std::string &text) {
        MessageBoxW(nullptr, zuna::widen(text).c_str(), L"ZunaSluzbaInstal", MB_OK | MB_ICONINFORMATION | MB_TASKMODAL);
    };
#endif
    return zuna::installer::runServiceInstaller(zuna::programArguments(argc, argv), std::cin, std::cout, env);
}
