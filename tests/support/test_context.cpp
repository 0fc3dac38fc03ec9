// Test context.
#include "tests/support/test_context.h"

#include "foundation/trace_log.h"

#include <regex>

namespace zuna::test {

TestContext::TestContext(DbConnectionFactory *factory) : ctx(ui, factory ? *factory : none, clock)
{
    ctx.state.FTemp = dir.path().string();
    ctx.state.settingsPath = dir.file("setupzuna.ini");
    ctx.state.localSettingsPath = dir.file("setupzuna.local.ini");
}

std::string TestContext::runLog() const
{
    return readFile(runLogPath(ctx.state));
}

std::vector<std::string> TestContext::runLogTexts() const
{
    // An entry starts with a time stamp; other lines continue the entry before (a batch
    // of several lines is logged as one text).
    static const std::regex stampPrefix(R"(^\d{1,2}\.\d{1,2}\.\d{4} \d{2}\.\d{2}\.\d{2}\.\d{3} ( \[ Memory: [^\]]* MB \])?)");
    std::vector<std::string> texts;
    const std::string log = runLog();
    std::size_t start = 0;
    while (start < log.size()) {
        std::size_t end = log.find("\r\n", start);
        if (end == std::string::npos)
            end = log.size();
        const std::string line = log.substr(start, end - start);
        std::smatch match;
        if (std::regex_search(line, match, stampPrefix))
            texts.push_back(line.substr(static_cast<std::size_t>(match.length(0))));
        else if (!texts.empty())
            texts.back() += "\r\n" + line;
        start = end + 2;
    }
    // Every entry ends with one blank.
    for (std::string &text : texts) {
        if (!text.empty() && text.back() == ' ')
            text.pop_back();
    }
    return texts;
}

void TestContext::setIni(const std::string &content)
{
    writeFile(ctx.state.settingsPath, content);
}

} // namespace zuna::test
