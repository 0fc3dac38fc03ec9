// The configuration file's lines.
#include "service_installer/service_ini.h"

#include "foundation/utf8_path.h"
#include "foundation/text_util.h"
#include "service_installer/install_values.h"

namespace zuna::installer {

// Builds the text of the service's configuration file and tells whether a folder already holds
// one. The text is only assembled in memory; the caller writes it later. Values go in without
// quotes or escapes, one per line, so the four taken from the run are checked for control
// characters before the first line is built.
std::expected<std::string, std::string> serviceIniText(const ToolRun &run, bool testWebServices)
{
    for (const std::string *value : {&run.server, &run.user, &run.password, &run.database})
        if (hasControlCharacter(*value))
            return std::unexpected(std::string(kServiceIniName) +
                                   ": hodnota obsahuje konec řádku nebo jiný řídicí znak, soubor se nezapíše");
    std::string text;
    const auto line = [&text](const std::string &value) { text += value + "\r\n"; };
    line("[SQL]");
    line("server=" + run.server);
    line("user=" + run.user);
    line("heslo=" + run.password);
    line("database=" + run.database);
    line("log=0");
    line("CommandTimeout=8000");
    line("ProxyHost =");
    line("ProxyPass =");
    line("ProxyPort =");
    line("ProxyUser =");
    if (testWebServices)
        line("TESTWEBSLUZBA=1");
    line("httptimeout=6000000");
    return text;
}

bool serviceIniExists(const std::filesystem::path &folder)
{
    // A folder that cannot be opened yields no entries, so the answer is false. Comparing entries,
    // not asking for one exact name, also finds "zunasluzba.INI" on a case-sensitive file system.
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(folder, ec))
        if (equalsNoCase(utf8String(entry.path().filename()), kServiceIniName))
            return true;
    return false;
}

} // namespace zuna::installer
