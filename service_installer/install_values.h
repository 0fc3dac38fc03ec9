// The values of "/I", checked before anything is stopped, created or written: nothing that
// could add a line to ZunaSluzba.ini or a unit, or name another folder than the one meant.
#pragma once

#include "service_installer/tool_arguments.h"

#include <string>
#include <string_view>

namespace zuna::installer {

// Whether text holds a line break, NUL or another control character.
bool hasControlCharacter(std::string_view text);

// The refusal of the first value that cannot be used (with its argument's name), or empty:
// a control character in any value; blanks at either end of the database, server, user or
// folder; on Linux the values of the service's unit.
std::string refusedInstallValue(const ToolRun &run);

} // namespace zuna::installer
