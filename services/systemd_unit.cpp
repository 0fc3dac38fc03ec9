// Unit names and unit files. Unit values pass through systemd's specifier ("%") and
// variable ("$") expansion and its quoting, so each is written in the form that reads back
// as the text itself.
#include "services/systemd_unit.h"

#include <cctype>
#include <cstdio>
#include <utility>

namespace zuna::services {

namespace {

// Builds unit names and unit texts for systemd and reads back what systemctl show prints. On the
// way out, unitValueProblem refuses values that the format cannot carry, and systemdUnitText
// writes the rest with percent signs doubled. On the way in, showProperty picks one line, and
// execStartPath and timeSpanMilliseconds take the value apart. The functions keep no state, and
// unreadable input gives an empty optional instead of an exception.
bool hasControlCharacter(std::string_view text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return true;
    return false;
}

// "50%" becomes "50%%", which systemd reads back as "50%".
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

// "/opt/app/run" gives "/opt/app", and "/run" gives "/" rather than an empty string. The path must
// contain a slash, which programNameAccepted has ensured.
std::string folderOf(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return std::string(slash == 0 ? std::string_view("/") : path.substr(0, slash));
}

} // namespace

// A slash turns into "-", so a real "-" has to be escaped or the two would collide. "My App-1"
// becomes "My\x20App\x2d1.service".
std::string systemdUnitName(std::string_view serviceName)
{
    std::string out;
    for (std::size_t i = 0; i < serviceName.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(serviceName[i]);
        if (c == '/') {
            out += '-';
            continue;
        }
        // A dot is escaped only at the start, where it would make a hidden file. The test below
        // 0x80 keeps a locale from passing bytes of a multi-byte character, which are escaped one
        // by one.
        const bool plain = std::isalnum(c) || c == ':' || c == '_' || (c == '.' && i > 0);
        if (plain && c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        // Room for the backslash, the x, two hex digits and the terminator.
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
        out += escaped;
    }
    return out + ".service";
}

// Reports the first problem found, prefixed with the unit key it concerns.
std::string unitValueProblem(const UnitContent &unit)
{
    const std::pair<const char *, const std::string *> values[] = {
        {"Description", &unit.description}, {"ExecStart", &unit.programPath},
        {"WorkingDirectory", &unit.workingFolder}, {"User", &unit.user}};
    for (const auto &[key, value] : values) {
        if (value->empty())
            continue;
        if (hasControlCharacter(*value))
            return std::string(key) + ": hodnota obsahuje konec řádku nebo jiný řídicí znak";
        if (value->back() == '\\')
            return std::string(key) + ": hodnota končí znakem \\";
        if (value->front() == ' ' || value->back() == ' ')
            return std::string(key) + ": hodnota začíná nebo končí mezerou";
    }
    // Also catches an empty program path, which the loop skips.
    if (!programNameAccepted(unit.programPath))
        return "ExecStart: cesta programu musí být absolutní a bez uvozovek a zpětných lomítek";
    return {};
}

std::optional<std::string> systemdUnitText(const UnitContent &unit)
{
    if (!unitValueProblem(unit).empty())
        return std::nullopt;
    const std::string folder = unit.workingFolder.empty() ? folderOf(unit.programPath) : unit.workingFolder;
    std::string text;
    text += "[Unit]\n";
    text += "Description=" + doublePercent(unit.description) + "\n";
    text += "After=network-online.target\n";
    text += "Wants=network-online.target\n";
    text += "\n[Service]\n";
    // With this type the start counts as done only once the program has been executed, so a
    // program that cannot be run shows up as a failed start.
    text += "Type=exec\n";
    text += "ExecStart=" + quotedProgram(unit.programPath) + "\n";
    text += "WorkingDirectory=" + doublePercent(folder) + "\n";
    text += "User=" + doublePercent(unit.user) + "\n";
    text += "Restart=no\n";
    text += "\n[Install]\n";
    // This is the target that "enable" links the unit to; without it createService would have
    // nothing to enable.
    text += "WantedBy=multi-user.target\n";
    return text;
}

// The "=" must follow the name directly, so "ExecStart" does not match a line of "ExecStartPre". A
// property that is present but empty gives an empty string, not nullopt.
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
    // Only a blank followed by a semicolon ends the path, so a path with blanks inside stays
    // whole.
    const std::size_t end = value->find(" ;", from);
    return value->substr(from, end == std::string::npos ? std::string::npos : end - from);
}

// Adds up number and unit pairs in microseconds and divides once at the end. "1min 30s" is
// 60000000 + 30000000, so 90000 ms.
std::optional<std::uint64_t> timeSpanMilliseconds(std::string_view span)
{
    if (span == "infinity")
        return UINT64_MAX;
    struct Unit {
        std::string_view name;
        std::uint64_t microseconds;
    };
    static constexpr Unit kUnits[]{{"us", 1},          {"ms", 1000},          {"s", 1000000},
                                   {"min", 60000000},  {"h", 3600000000ull},  {"d", 86400000000ull},
                                   {"w", 604800000000ull}};
    // Whole microseconds, saturated: no text can overflow or throw.
    const auto add = [](std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; };
    const auto times = [](std::uint64_t a, std::uint64_t b) { return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b; };
    std::uint64_t total = 0;
    std::size_t at = 0;
    bool any = false;
    while (at < span.size()) {
        while (at < span.size() && span[at] == ' ')
            ++at;
        if (at == span.size())
            break;
        std::uint64_t whole = 0;
        std::size_t digits = 0;
        for (; at < span.size() && std::isdigit(static_cast<unsigned char>(span[at])); ++at, ++digits)
            whole = add(times(whole, 10), static_cast<std::uint64_t>(span[at] - '0'));
        // In "1.5s" the digit 5 adds 500000 millionths, giving 1500 ms. Digits after the sixth are
        // read over but add nothing.
        std::uint64_t fraction = 0; // millionths
        std::uint64_t scale = 1000000;
        if (at < span.size() && span[at] == '.') {
            for (++at; at < span.size() && std::isdigit(static_cast<unsigned char>(span[at])); ++at, ++digits)
                if (scale > 1) {
                    scale /= 10;
                    fraction += static_cast<std::uint64_t>(span[at] - '0') * scale;
                }
        }
        if (digits == 0)
            return std::nullopt;
        std::size_t letters = at;
        while (letters < span.size() && std::isalpha(static_cast<unsigned char>(span[letters])))
            ++letters;
        // A number without a unit counts as seconds, so "90" is 90000 ms.
        const std::string_view name = letters == at ? std::string_view("s") : span.substr(at, letters - at);
        const Unit *unit = nullptr;
        for (const Unit &u : kUnits)
            if (u.name == name)
                unit = &u;
        if (!unit)
            return std::nullopt;
        // The fraction stays below one million, so its product with the largest unit, a week,
        // still fits in 64 bits.
        total = add(total, add(times(whole, unit->microseconds), fraction * unit->microseconds / 1000000));
        any = true;
        at = letters;
    }
    if (!any)
        return std::nullopt;
    // A saturated total is passed on undivided so that callers can recognise it; otherwise parts
    // of a millisecond are dropped.
    return total == UINT64_MAX ? UINT64_MAX : total / 1000;
}

} // namespace zuna::services
