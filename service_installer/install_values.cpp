// Checks of the install values.
#include "service_installer/install_values.h"

#include "services/systemd_unit.h"

#include <utility>

namespace zuna::installer {

// Looks for the first install value that cannot be used and returns the refusal to show, or an
// empty string. Control characters are tested before blanks, value by value in the order of the
// table, and off Windows the unit's own check comes last.
bool hasControlCharacter(std::string_view text)
{
    // Without the cast, a signed char would make UTF-8 bytes from 0x80 up negative, and accented
    // letters would count as control characters.
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return true;
    return false;
}

std::string refusedInstallValue(const ToolRun &run)
{
    const std::pair<const char *, const std::string *> values[] = {{"DATABAZE", &run.database},
                                                                   {"SQLSERVER", &run.server},
                                                                   {"UZIVATEL", &run.user},
                                                                   {"HESLO", &run.password},
                                                                   {"CESTA_ZUNA_SLUZBA", &run.folder}};
    for (const auto &[name, value] : values) {
        if (hasControlCharacter(*value))
            return std::string("Parametr ") + name + " obsahuje konec řádku nebo jiný řídicí znak.";
        // The password is passed on as typed; the others name things.
        const bool blankAtEnd = !value->empty() && (value->front() == ' ' || value->back() == ' ');
        if (blankAtEnd && value != &run.password)
            return std::string("Parametr ") + name + " začíná nebo končí mezerou.";
    }
#ifndef _WIN32
    // For a program directly under the root, such as "/tool", the cut leaves an empty folder,
    // which is passed on as "/".
    const std::string folder = run.programPath.substr(0, run.programPath.rfind('/'));
    if (const std::string problem =
            services::unitValueProblem({run.serviceName, run.programPath, folder.empty() ? "/" : folder, {}});
        !problem.empty())
        return "Parametry nelze zapsat do jednotky služby: " + problem;
#endif
    return {};
}

} // namespace zuna::installer
