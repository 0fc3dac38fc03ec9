// Splitting command settings by the platform's quoting.
#include "foundation/command_setting.h"

#include "foundation/win_command_line.h"

#include <utility>

namespace zuna {

namespace {

// Splits a command text into a program and arguments and joins such a list back into one line.
// Splitting goes by the Windows rules or by a single-pass POSIX scanner, chosen at compile time.
// Failures come back as Czech text in the unexpected value.
bool isSeparator(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Inside "...": a backslash escapes only these, as in a POSIX shell.
bool escapableInDoubleQuotes(char c)
{
    return c == '\\' || c == '"' || c == '$' || c == '`' || c == '\n';
}

const char *const kUnclosedQuote = "neuzavřené uvozovky";

} // namespace

std::expected<std::vector<std::string>, std::string> splitPosixCommand(std::string_view text)
{
    std::vector<std::string> words;
    std::string word;
    // Kept apart from word being empty, so that a quoted empty argument counts: a '' b gives three
    // words, the middle one empty.
    bool inWord = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (isSeparator(c)) {
            if (inWord)
                words.push_back(std::exchange(word, {}));
            inWord = false;
            continue;
        }
        // A quote does not end a word, so adjoining pieces merge: a'b c'd is the one word ab cd.
        inWord = true;
        if (c == '\'') {
            const std::size_t close = text.find('\'', i + 1);
            if (close == std::string_view::npos)
                return std::unexpected(kUnclosedQuote);
            word.append(text.substr(i + 1, close - i - 1));
            // Leaves i on the closing quote; the loop's own increment then steps past it.
            i = close;
        } else if (c == '"') {
            for (++i;; ++i) {
                if (i >= text.size())
                    return std::unexpected(kUnclosedQuote);
                if (text[i] == '"')
                    break;
                // Before any other character the backslash itself is kept: "\n" typed as backslash
                // and n stays two characters, while \" becomes a plain quote.
                if (text[i] == '\\' && i + 1 < text.size() && escapableInDoubleQuotes(text[i + 1]))
                    ++i;
                word += text[i];
            }
        } else if (c == '\\') {
            if (++i >= text.size())
                return std::unexpected("zpětné lomítko na konci");
            word += text[i];
        } else {
            word += c;
        }
    }
    if (inWord)
        words.push_back(std::move(word));
    return words;
}

std::expected<std::vector<std::string>, std::string> splitCommandSetting(std::string_view text)
{
#ifdef _WIN32
    return splitCommandLine(text);
#else
    return splitPosixCommand(text);
#endif
}

std::expected<std::string, std::string> commandLineOf(const std::vector<std::string> &arguments)
{
    if (arguments.empty())
        return std::string();
    const std::string &program = arguments.front();
    if (program.find('"') != std::string::npos)
        return std::unexpected("název programu obsahuje uvozovky");
    // An empty program name is quoted too, otherwise the first argument would be read as the
    // program.
    const bool quoted = program.empty() || program.find_first_of(" \t") != std::string::npos;
    std::string line = quoted ? "\"" + program + "\"" : program;
    const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
    if (!rest.empty())
        line += " " + joinArguments(rest);
    return line;
}

} // namespace zuna
