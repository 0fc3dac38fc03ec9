// Rendering the stand-in's transcript as the golden transcript shows statements.
#include "tests/e2e/standin_transcript.h"

#include <fstream>
#include <sstream>

namespace zuna::test {

namespace {

using Kind = standin::TranscriptEntry::Kind;

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not replaced again. An empty search text would match at every position and never finish, hence
// the early return; an empty programFolder therefore changes nothing.
void replaceAll(std::string &text, const std::string &from, const std::string &to)
{
    if (from.empty())
        return;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// As the golden file shows a text: between bars, CR LF written out and continued.
std::string shown(std::string text)
{
    // For example "a", CR LF, "b" becomes "|a\r\n" with the escape spelled out, then a new line
    // with four spaces and "b|". goldenStatementLines recognizes continuation lines by those four
    // spaces.
    replaceAll(text, "\r\n", "\\r\\n\n    ");
    return "|" + text + "|";
}

// The transaction kinds are decided first, without looking at the entry's text.
std::string rendered(const standin::TranscriptEntry &entry, const std::map<std::string, std::string> &abbreviations,
                     const std::string &programFolder)
{
    const std::string head = "sql [" + entry.database + "] ";
    if (entry.kind == Kind::Begin)
        return head + "<BEGIN>";
    if (entry.kind == Kind::Commit)
        return head + "<COMMIT>";
    if (entry.kind == Kind::Rollback)
        return head + "<ROLLBACK>";
    // The whole raw text must equal a key, so keys hold real CR LF characters and an unreplaced
    // program folder.
    if (const auto found = abbreviations.find(entry.text); found != abbreviations.end())
        return head + "<" + found->second + ">";
    std::string text = shown(entry.text);
    replaceAll(text, programFolder, "<program folder>");
    return head + text;
}

} // namespace

std::vector<std::string> statementLines(const std::vector<standin::TranscriptEntry> &transcript,
                                        const std::map<std::string, std::string> &abbreviations,
                                        const std::string &programFolder)
{
    std::vector<std::string> lines;
    for (const standin::TranscriptEntry &entry : transcript) {
        // Lists the kinds that are kept, so a kind added later is left out here, while
        // sessionLines would render it as a statement.
        if (entry.kind == Kind::Batch || entry.kind == Kind::Rpc || entry.kind == Kind::Begin ||
            entry.kind == Kind::Commit || entry.kind == Kind::Rollback)
            lines.push_back(rendered(entry, abbreviations, programFolder));
    }
    return lines;
}

std::vector<std::string> sessionLines(const std::vector<standin::TranscriptEntry> &transcript,
                                      const std::map<std::string, std::string> &abbreviations,
                                      const std::string &programFolder)
{
    std::vector<std::string> lines;
    for (const standin::TranscriptEntry &entry : transcript) {
        // Connection 3 in zIvuz_Alfa gives "#3 [zIvuz_Alfa] ". Only login lines use it, so
        // statement lines do not show their connection.
        const std::string session = "#" + std::to_string(entry.connection) + " [" + entry.database + "] ";
        if (entry.kind == Kind::Login)
            lines.push_back("login " + session + "app " + shown(entry.app));
        else if (entry.kind == Kind::LoginFailed)
            lines.push_back("login refused " + session + shown(entry.text));
        else if (entry.kind != Kind::Attention && entry.kind != Kind::Disconnect)
            lines.push_back(rendered(entry, abbreviations, programFolder));
    }
    return lines;
}

std::vector<std::string> goldenStatementLines(const std::string &goldenPath)
{
    // Binary mode leaves line endings untranslated. A file that cannot be opened yields no lines
    // and so an empty result, not an error.
    std::ifstream file(goldenPath, std::ios::binary);
    std::vector<std::string> entries;
    std::string line;
    // A line starting with four spaces is joined to the entry before it with the newline getline
    // removed, which gives the same multi-line string as rendered. At the very start of the file
    // there is nothing to join, so such a line becomes its own entry.
    while (std::getline(file, line)) {
        if (line.starts_with("    ") && !entries.empty())
            entries.back() += "\n" + line;
        else
            entries.push_back(line);
    }
    // Filtering waits until the lines are joined; otherwise the continuation of a dropped entry
    // would be attached to the last kept one.
    std::erase_if(entries, [](const std::string &entry) { return !entry.starts_with("sql "); });
    return entries;
}

} // namespace zuna::test
