// Arguments, derived names and the help text of the tool.
#include "service_installer/tool_arguments.h"

#include "foundation/utf8_path.h"

#include <filesystem>

namespace zuna::installer {

namespace {

#ifdef _WIN32
// Turns the command line into a ToolRun: takes the arguments by position, reads the password from
// the stream when asked, and derives the program path and service name. The derived values come
// last because they build on the folder and database already read. Nothing is rejected here;
// missing arguments stay empty for the caller to judge.
constexpr char kSeparator = '\\';
// Windows accepts both separators, so both are trimmed, though only the backslash is appended.
constexpr std::string_view kDelimiters = "\\/";
#else
constexpr char kSeparator = '/';
constexpr std::string_view kDelimiters = "/";
#endif

std::string argumentAt(const std::vector<std::string> &arguments, std::size_t index)
{
    return index < arguments.size() ? arguments[index] : std::string();
}

std::string readPasswordLine(std::istream &in)
{
    std::string line;
    // getline drops only the LF, so a line ended by CR LF still carries a CR. Input that has
    // already ended gives an empty password.
    std::getline(in, line);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

std::string absoluteFolder(const std::string &folder)
{
#ifdef _WIN32
    return folder;
#else
    // Empty must stay empty, because the later check for a missing folder relies on it.
    if (folder.empty())
        return folder;
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(utf8Path(folder), ec);
    return ec ? folder : utf8String(absolute);
#endif
}

} // namespace

std::string serviceProgramPath(const std::string &folder)
{
    std::string trimmed = folder;
    // On POSIX "/opt/zuna//" is trimmed to "/opt/zuna" and becomes "/opt/zuna/ZUNASLUZBA.EXE".
    while (trimmed.size() > 1 && kDelimiters.find(trimmed.back()) != std::string_view::npos)
        trimmed.pop_back();
    return trimmed + kSeparator + kServiceProgramName;
}

ToolRun readToolArguments(const std::vector<std::string> &arguments, std::istream &in)
{
    ToolRun run;
    run.switchArg = argumentAt(arguments, 0);
    run.database = argumentAt(arguments, 1);
    run.server = argumentAt(arguments, 2);
    run.user = argumentAt(arguments, 3);
    run.password = argumentAt(arguments, 4);
    if (run.password == kPasswordFromInput)
        run.password = readPasswordLine(in);
    run.folder = absoluteFolder(argumentAt(arguments, 5));
    run.programPath = serviceProgramPath(run.folder);
    // Database "Firma" gives the service name "ZUNASluzba_Firma".
    run.serviceName = kServiceNamePrefix + run.database;
    return run;
}

const std::string &helpText()
{
    static const std::string text =
        "Parametry /I DATABAZE SQLSERVER UZIVATEL HESLO CESTA_ZUNA_SLUZBA -- Instalace služby a její spuštění\r\n"
        "                  /R DATABAZE  -- Restart sluzby\r\n"
        "                  /U DATABAZE  -- OdInstalace\r\n"
        "                  /K DATABAZE  -- Ukonceni\r\n"
        "                  /S DATABAZE  -- Start\r\n"
        "                  /I DATABAZE  -- Info o sluzbe\r\n"
        "                  /h Tato napoveda";
    return text;
}

} // namespace zuna::installer
