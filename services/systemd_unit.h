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

// The unit's bytes; nothing when a value cannot be carried (a line break or another control
// character, a relative program path or one holding a quote or a backslash, which systemd
// refuses in a program name, a description ending in a backslash).
std::optional<std::string> systemdUnitText(const UnitContent &unit);

// The program path of a "show -p ExecStart" line ("ExecStart={ path=... ; argv[]=... }").
std::optional<std::string> execStartPath(std::string_view showOutput);

// A property's value out of "show -p" output; nothing when the property is absent.
std::optional<std::string> showProperty(std::string_view showOutput, std::string_view property);

// A systemd time span ("1min 30s", "90s", "500ms", "infinity") in milliseconds; nothing when unreadable.
std::optional<std::uint64_t> timeSpanMilliseconds(std::string_view span);

} // namespace zuna::services
