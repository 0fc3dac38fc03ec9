// INI reader and writer.
#include "foundation/ini_file.h"

#include "foundation/context.h"
#include "foundation/file_io.h"
#include "foundation/settings_write.h"
#include "foundation/text_util.h"
#include "foundation/trace_log.h"

#include <optional>
#include <vector>

namespace zuna {

namespace {

// The section name of a "[name]" line, or nullopt.
std::optional<std::string_view> sectionName(std::string_view line)
{
    line = trimView(line);
    if (line.size() < 2 || line.front() != '[')
        return std::nullopt;
    const std::size_t close = line.find(']');
    if (close == std::string_view::npos)
        return std::nullopt;
    return trimView(line.substr(1, close - 1));
}

struct KeyLine {
    std::string_view key;
    std::string_view value;   // as read
    std::string_view written; // trimmed only
};

// A value as the system's profile functions return it: trimmed, and without one pair of
// matching quotes around it.
std::string_view valueAsRead(std::string_view value)
{
    value = trimView(value);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

std::optional<KeyLine> keyLine(std::string_view line)
{
    const std::string_view t = trimView(line);
    if (t.empty() || t.front() == ';' || t.front() == '#')
        return std::nullopt;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos)
        return std::nullopt;
    return KeyLine{trimView(line.substr(0, eq)), valueAsRead(line.substr(eq + 1)), trimView(line.substr(eq + 1))};
}

struct Located {
    std::optional<std::size_t> sectionLine; // index of the "[section]" line
    std::optional<std::size_t> keyLineIndex;
    std::size_t insertAt = 0;               // after the section's last non-blank line
    std::string value;
};

Located locate(const std::vector<std::string> &lines, std::string_view section, std::string_view key)
{
    Located found;
    bool inSection = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (auto name = sectionName(lines[i])) {
            if (inSection)
                break; // only the first matching section counts
            inSection = equalsNoCase(*name, section);
            if (inSection) {
                found.sectionLine = i;
                found.insertAt = i + 1;
            }
            continue;
        }
        if (!inSection)
            continue;
        if (!trimView(lines[i]).empty())
            found.insertAt = i + 1;
        const auto kv = keyLine(lines[i]);
        if (kv && !found.keyLineIndex && equalsNoCase(kv->key, key)) {
            found.keyLineIndex = i;
            found.value = std::string(kv->value);
        }
    }
    return found;
}

} // namespace

std::string _ReadIni(std::string_view section, std::string_view key, const std::string &file)
{
    const auto read = readWholeFile(file);
    if (!read || !*read)
        return {};
    return iniValue(**read, section, key);
}

std::string iniValue(std::string_view text, std::string_view section, std::string_view key, ValueForm form)
{
    bool inSection = false;
    std::string_view rest = withoutUtf8Bom(text);
    while (!rest.empty()) {
        const std::size_t end = rest.find_first_of("\r\n");
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (auto name = sectionName(line)) {
            if (inSection)
                return {}; // only the first matching section counts
            inSection = equalsNoCase(*name, section);
            continue;
        }
        if (!inSection)
            continue;
        if (const auto kv = keyLine(line); kv && equalsNoCase(kv->key, key))
            return std::string(form == ValueForm::AsRead ? kv->value : kv->written);
    }
    return {};
}

namespace {

// The text of an INI file with key=value written into section; nothing when the stored
// value is the same already.
std::optional<std::string> withValue(const std::string &text, std::string_view section, std::string_view key,
                                     std::string_view value)
{
    const std::string_view body = withoutUtf8Bom(text);
    std::vector<std::string> lines = splitLines(body);
    const Located found = locate(lines, section, key);
    // A missing key reads as empty, so writing an empty value changes nothing either.
    if (found.value == valueAsRead(value))
        return std::nullopt;

    const std::string newLine = std::string(key) + "=" + std::string(value);
    if (found.keyLineIndex) {
        lines[*found.keyLineIndex] = newLine;
    } else if (found.sectionLine) {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(found.insertAt), newLine);
    } else {
        if (!lines.empty() && !trimView(lines.back()).empty())
            lines.emplace_back();
        lines.push_back("[" + std::string(section) + "]");
        lines.push_back(newLine);
    }

    // Byte order mark, line ends and the end of the last line stay as they were.
    const std::string_view lineEnd = text.empty() || text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    const bool endsWithLineEnd = body.empty() || body.back() == '\n' || body.back() == '\r';
    std::string out(text.substr(0, text.size() - body.size()));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        out += lines[i];
        if (i + 1 < lines.size() || endsWithLineEnd)
            out += lineEnd;
    }
    return out;
}

// The length of a control character that starts at pos: C0 and DEL, the C1 controls
// (U+0080..U+009F) and the Unicode line and paragraph separators; 0 for anything else.
std::size_t controlAt(std::string_view text, std::size_t pos)
{
    const auto byte = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    const unsigned c = byte(pos);
    if (c < 0x20 || c == 0x7f)
        return 1;
    if (c == 0xc2 && byte(pos + 1) >= 0x80 && byte(pos + 1) <= 0x9f)
        return 2;
    if (c == 0xe2 && byte(pos + 1) == 0x80 && (byte(pos + 2) == 0xa8 || byte(pos + 2) == 0xa9))
        return 3;
    return 0;
}

} // namespace

bool storableSettingValue(std::string_view value)
{
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (controlAt(value, i) != 0)
            return false;
    }
    return true;
}

bool _WriteIni(Context &ctx, std::string_view section, std::string_view key, std::string_view value,
               const std::string &file)
{
    const std::string what = "[" + std::string(section) + "] " + std::string(key);
    // A line break would add lines nobody wrote (a section that hides the real one); the
    // value itself is not logged: it may be a password, and it would break the log line.
    if (!storableSettingValue(value) || !storableSettingValue(section) || !storableSettingValue(key)) {
        _log(ctx, "Hodnota " + what + " obsahuje konec řádku nebo jiný řídicí znak, do souboru " + file +
                      " se nezapíše", "0");
        return true;
    }
    rewriteSettingsFile(ctx, file, what, [&](const std::string &text) { return withValue(text, section, key, value); });
    return true;
}

std::string readSetting(const Context &ctx, std::string_view section, std::string_view key)
{
    return ctx.state.settingsCache.value(ctx.state.settingsPath, section, key);
}

std::string readLocalSetting(const Context &ctx, std::string_view section, std::string_view key, ValueForm form)
{
    return ctx.state.settingsCache.value(ctx.state.localSettingsPath, section, key, form);
}

} // namespace zuna
