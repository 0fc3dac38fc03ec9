// The run transcript and the golden-file comparison.
#include "tests/engine/transcript.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace zuna::engine::test {

namespace {

// Records what an engine run does as lines of text and compares the result with a stored file. The
// constructor hooks the fake server's statements and the context's position callback. Both hooks
// call flush before adding their own line, so statuses and log lines gathered since the last event
// come ahead of it. text() flushes once more, which picks up what followed the last event.
void replaceAll(std::string &text, const std::string &from, const std::string &to)
{
    // Searching on from behind the inserted text keeps a replacement that contains the searched
    // text from being replaced again without end.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Texts stand between bars so that leading and trailing blanks show; CR LF is written out.
std::string shown(std::string text)
{
    replaceAll(text, "\r\n", "\\r\\n\n    ");
    return "|" + text + "|";
}

} // namespace

Transcript::Transcript(zuna::test::FakeSqlServer &server, zuna::test::TestContext &t) : m_t(t)
{
    // Both hooks capture this, so the transcript has to stay in place and alive while the server
    // or the context can still call them.
    server.setStatementHook([this](const zuna::test::FakeSqlServer::Statement &statement) {
        flush();
        m_lines.push_back("sql [" + statement.database + "] " + render(statement.sql));
    });
    auto previous = t.ctx.pozice;
    t.ctx.pozice = [this, previous](Context &ctx, int position) {
        flush();
        m_lines.push_back("pozice " + std::to_string(position));
        previous(ctx, position);
    };
}

void Transcript::flush()
{
    // The two counters mark what has already been copied, so the lists may only grow during a run.
    for (; m_statuses < m_t.ui.statuses.size(); ++m_statuses)
        m_lines.push_back("status " + shown(m_t.ui.statuses[m_statuses]));
    const std::vector<std::string> log = m_t.runLogTexts();
    for (; m_logLines < log.size(); ++m_logLines)
        m_lines.push_back("log " + shown(log[m_logLines]));
}

std::string Transcript::render(const std::string &sql) const
{
    const auto abbreviation = m_abbreviations.find(sql);
    return abbreviation != m_abbreviations.end() ? "<" + abbreviation->second + ">" : shown(sql);
}

std::string Transcript::text()
{
    flush();
    std::string all;
    for (const std::string &line : m_lines)
        all += line + "\n";
    return all;
}

void expectGolden(const std::string &name, const std::string &text)
{
    const std::string path = std::string(ZUNA_ENGINE_GOLDEN_DIR) + "/" + name;
    if (const char *update = std::getenv("ZUNA_UPDATE_GOLDEN"); update && std::string(update) == "1") {
        std::ofstream(path, std::ios::binary) << text;
        return;
    }
    std::ifstream file(path, std::ios::binary);
    // A failed ASSERT returns from this function alone; the calling test goes on.
    ASSERT_TRUE(file) << "missing golden file " << path;
    std::stringstream golden;
    golden << file.rdbuf();
    EXPECT_EQ(text, golden.str()) << "transcript differs from " << path;
}

} // namespace zuna::engine::test
