// The unit file and the unit name systemd is given for one service.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace zuna::services {

// The service name escaped by systemd's rules (as systemd-escape does) + ".service".
std::string systemdUnitName(std::string_view serviceName);

struct UnitContent {
    std::string description;   // the display name
    std::string programPath;   // absolute
    std::string workingFolder; // the program's folder
    std::string user;
};

// Why a value cannot be carried in a unit: a line break, NUL or another control character,
// a trailing backslash (systemd joins the next line), blanks at either end (systemd trims
// them), a relative program path or one holding a quote or a backslash (refused in a program
// name). Empty values are not checked (the user is known only when the unit is made).
// Empty when every value can be carried.
std::string unitValueProblem(const UnitContent &unit);

// The unit's bytes; nothing when unitValueProblem finds a problem.
std::optional<std::string> systemdUnitText(const UnitContent &unit);

// The program path of a "show -p ExecStart" line ("ExecStart={ path=... ; argv[]=... }").
std::optional<std::string> execStartPath(std::string_view showOutput);

// A property's value out of "show -p" output; nothing when the property is absent.
std::optional<std::string> showProperty(std::string_view showOutput, std::string_view property);

// A systemd time span ("1min 30s", "90s", "1.5s", "500ms", "infinity") in milliseconds;
// nothing when unreadable; a span beyond the range is UINT64_MAX (as "infinity").
std::optional<std::uint64_t> timeSpanMilliseconds(std::string_view span);

} // namespace zuna::services
