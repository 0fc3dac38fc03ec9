// A readable record of one engine run: statuses, priority "0" log lines, progress
// positions and statements, in the order they happened, for golden-file comparison.
// Statuses and log lines are gathered at the next statement or position, statuses first.
#pragma once

#include "tests/support/fake_sql_server.h"
#include "tests/support/test_context.h"

#include <map>
#include <string>
#include <vector>

namespace zuna::engine::test {

class Transcript {
  public:
    Transcript(zuna::test::FakeSqlServer &server, zuna::test::TestContext &t);

    // Long fixed texts shown by a name instead of in full.
    void abbreviate(std::string text, std::string name) { m_abbreviations[std::move(text)] = std::move(name); }
    std::string text();

  private:
    void flush();
    std::string render(const std::string &sql) const;

    zuna::test::TestContext &m_t;
    std::vector<std::string> m_lines;
    std::size_t m_statuses = 0;
    std::size_t m_logLines = 0;
    std::map<std::string, std::string> m_abbreviations;
};

// Compares text with the golden file; ZUNA_UPDATE_GOLDEN=1 rewrites the file instead.
void expectGolden(const std::string &name, const std::string &text);

} // namespace zuna::engine::test
