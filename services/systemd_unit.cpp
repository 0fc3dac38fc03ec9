// Unit names and unit files. Unit values pass through systemd's specifier ("%") and
// variable ("$") expansion and its quoting, so each is written in the form that reads back
// as the text itself.
#include "services/systemd_unit.h"

#include <cctype>
#include <cstdio>
#include <vector>

namespace zuna::services {

namespace {

bool hasControlCharacter(std::string_view text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return true;
    return false;
}

std::string doublePercent(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        out += c;
        if (c == '%')
            out += '%';
    }
    return out;
}

// The program as a quoted ExecStart word. The program word is not variable-expanded, so "$"
// stays single; quotes and backslashes systemd refuses in a program name altogether.
std::string quotedProgram(std::string_view path)
{
    return "\"" + doublePercent(path) + "\"";
}

bool programNameAccepted(std::string_view path)
{
    return !path.empty() && path.front() == '/' && path.find_first_of("\"'\\") == std::string_view::npos;
}

std::string folderOf(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return std::string(slash == 0 ? std::string_view("/") : path.substr(0, slash));
}

} // namespace

std::string systemdUnitName(std::string_view serviceName)
{
    std::string out;
    for (std::size_t i = 0; i < serviceName.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(serviceName[i]);
        if (c == '/') {
            out += '-';
            continue;
        }
        const bool plain = std::isalnum(c) || c == ':' || c == '_' || (c == '.' && i > 0);
        if (plain && c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
        out += escaped;
    }
    return out + ".service";
}

std::optional<std::string> systemdUnitText(const UnitContent &unit)
{
    for (const std::string *value : {&unit.description, &unit.programPath, &unit.workingFolder, &unit.user})
        if (hasControlCharacter(*value))
            return std::nullopt;
    if (!programNameAccepted(unit.programPath))
        return std::nullopt;
    if (!unit.description.empty() && unit.description.back() == '\\')
        return std::nullopt;
    const std::string folder = unit.workingFolder.empty() ? folderOf(unit.programPath) : unit.workingFolder;
    if (folder.back() == '\\')
        return std::nullopt;
    std::string text;
    text += "[Unit]\n";
    text += "Description=" + doublePercent(unit.description) + "\n";
    text += "After=network-online.target\n";
    text += "Wants=network-online.target\n";
    text += "\n[Service]\n";
    text += "Type=exec\n";
    text += "ExecStart=" + quotedProgram(unit.programPath) + "\n";
    text += "WorkingDirectory=" + doublePercent(folder) + "\n";
    text += "User=" + doublePercent(unit.user) + "\n";
    text += "Restart=no\n";
    text += "\n[Install]\n";
    text += "WantedBy=multi-user.target\n";
    return text;
}

std::optional<std::string> showProperty(std::string_view showOutput, std::string_view property)
{
    std::size_t at = 0;
    while (at < showOutput.size()) {
        std::size_t end = showOutput.find('\n', at);
        if (end == std::string_view::npos)
            end = showOutput.size();
        const std::string_view line = showOutput.substr(at, end - at);
        if (line.size() > property.size() && line.substr(0, property.size()) == property &&
            line[property.size()] == '=')
            return std::string(line.substr(property.size() + 1));
        at = end + 1;
    }
    return std::nullopt;
}

std::optional<std::string> execStartPath(std::string_view showOutput)
{
    const auto value = showProperty(showOutput, "ExecStart");
    if (!value)
        return std::nullopt;
    constexpr std::string_view kPath = "path=";
    const std::size_t start = value->find(kPath);
    if (start == std::string::npos)
        return std::nullopt;
    const std::size_t from = start + kPath.size();
    const std::size_t end = value->find(" ;", from);
    return value->substr(from, end == std::string::npos ? std::string::npos : end - from);
}

std::optional<std::uint64_t> timeSpanMilliseconds(std::string_view span)
{
    if (span == "infinity")
        return UINT64_MAX;
    struct Unit {
        std::string_view name;
        double ms;
    };
    static const std::vector<Unit> kUnits{{"us", 0.001}, {"ms", 1},       {"s", 1000},         {"min", 60000},
                                          {"h", 3600000}, {"d", 86400000}, {"w", 604800000.0}};
    double total = 0;
    std::size_t at = 0;
    bool any = false;
    while (at < span.size()) {
        while (at < span.size() && span[at] == ' ')
            ++at;
        if (at == span.size())
            break;
        std::size_t digits = at;
        while (digits < span.size() && (std::isdigit(static_cast<unsigned char>(span[digits])) || span[digits] == '.'))
            ++digits;
        if (digits == at)
            return std::nullopt;
        const double number = std::stod(std::string(span.substr(at, digits - at)));
        std::size_t letters = digits;
        while (letters < span.size() && std::isalpha(static_cast<unsigned char>(span[letters])))
            ++letters;
        const std::string_view unit = span.substr(digits, letters - digits);
        bool known = false;
        for (const Unit &u : kUnits)
            if (u.name == (unit.empty() ? std::string_view("s") : unit)) {
                total += number * u.ms;
                known = true;
            }
        if (!known)
            return std::nullopt;
        any = true;
        at = letters;
    }
    if (!any)
        return std::nullopt;
    return static_cast<std::uint64_t>(total);
}

} // namespace zuna::services
