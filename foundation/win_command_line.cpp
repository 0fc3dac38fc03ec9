// Windows command-line splitting and quoting.
#include "foundation/win_command_line.h"

namespace zuna {

namespace {

// Only blanks and tabs separate arguments; other control characters belong to them.
bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Leaves pos at the next token's first character, or at the end of the text.
void skipBlanks(std::string_view s, std::size_t &pos)
{
    while (pos < s.size() && isBlank(s[pos]))
        ++pos;
}

// The program name: up to the next blank, quotes delimiting without escapes.
std::string readProgramName(std::string_view s, std::size_t &pos)
{
    std::string token;
    bool quoted = false;
    for (; pos < s.size(); ++pos) {
        const char c = s[pos];
        if (c == '"') {
            // The quote is dropped and only toggles the state, so the name ends at the first blank
            // outside quotes, not at the closing quote.
            quoted = !quoted;
            continue;
        }
        if (!quoted && isBlank(c))
            break;
        token += c;
    }
    return token;
}

// Expects pos on a non-blank and leaves it on the blank after the argument or at the end. An
// unclosed quote runs to the end of the text.
std::string readArgument(std::string_view s, std::size_t &pos)
{
    std::string token;
    bool quoted = false;
    while (pos < s.size()) {
        const char c = s[pos];
        if (!quoted && isBlank(c))
            break;
        if (c == '\\') {
            std::size_t count = 0;
            // The whole run is counted first, because its meaning depends on whether a quote
            // follows it.
            while (pos < s.size() && s[pos] == '\\') {
                ++count;
                ++pos;
            }
            if (pos < s.size() && s[pos] == '"') {
                token.append(count / 2, '\\');
                // Three backslashes and a quote give one backslash and a literal quote. After
                // four, two are kept and the quote stays unread, so the next turn takes it as a
                // delimiter.
                if (count % 2 == 1) {
                    token += '"';
                    ++pos;
                }
                continue;
            }
            token.append(count, '\\');
            continue;
        }
        if (c == '"') {
            // The doubled quote adds one quote and leaves quoting on.
            if (quoted && pos + 1 < s.size() && s[pos + 1] == '"') {
                token += '"';
                pos += 2;
                continue;
            }
            quoted = !quoted;
            ++pos;
            continue;
        }
        token += c;
        ++pos;
    }
    return token;
}

std::vector<std::string> splitFrom(std::string_view s, std::size_t pos)
{
    std::vector<std::string> result;
    // Blanks are skipped before the end test, so trailing ones add no empty argument, while a bare
    // "" still does. Each call consumes at least one character, so the loop ends.
    for (skipBlanks(s, pos); pos < s.size(); skipBlanks(s, pos))
        result.push_back(readArgument(s, pos));
    return result;
}

} // namespace

std::vector<std::string> splitCommandLine(std::string_view commandLine)
{
    // Without this test an empty line would give one empty program name.
    if (commandLine.empty())
        return {};
    // A line that starts with a blank has an empty program name.
    std::size_t pos = 0;
    std::vector<std::string> result{readProgramName(commandLine, pos)};
    for (std::string &argument : splitFrom(commandLine, pos))
        result.push_back(std::move(argument));
    return result;
}

std::vector<std::string> splitArguments(std::string_view arguments)
{
    return splitFrom(arguments, 0);
}

std::string quoteArgument(std::string_view argument)
{
    // An empty argument must be quoted or it would vanish when split. Backslashes alone need no
    // quotes, as they are literal unless a quote follows.
    if (!argument.empty() && argument.find_first_of(" \t\n\r\"") == std::string_view::npos)
        return std::string(argument);
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // Doubles the pending backslashes and adds one to escape the quote: one backslash
            // before a quote becomes three.
            out.append(backslashes * 2 + 1, '\\');
            out += '"';
        } else {
            out.append(backslashes, '\\');
            out += c;
        }
        backslashes = 0;
    }
    out.append(backslashes * 2, '\\');
    out += '"';
    return out;
}

std::string joinArguments(const std::vector<std::string> &arguments)
{
    std::string out;
    for (const std::string &argument : arguments) {
        // A quoted argument is never empty text, so out is empty only before the first one.
        if (!out.empty())
            out += ' ';
        out += quoteArgument(argument);
    }
    return out;
}

} // namespace zuna
