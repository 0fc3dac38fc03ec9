// Test context.
#include "tests/support/test_context.h"

#include "foundation/trace_log.h"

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
    std::vector<std::string> texts;
    const std::string log = runLog();
    std::size_t start = 0;
    while (start < log.size()) {
        std::size_t end = log.find("\r\n", start);
        if (end == std::string::npos)
            end = log.size();
        std::string line = log.substr(start, end - start);
        // The text follows the memory figure's "]" or, in library lines, the stamp.
        const std::size_t bracket = line.find(" MB ]");
        std::size_t from = bracket != std::string::npos ? bracket + 5 : line.find(' ', line.find(' ') + 1) + 1;
        std::string text = line.substr(from);
        if (!text.empty() && text.back() == ' ')
            text.pop_back();
        texts.push_back(text);
        start = end + 2;
    }
    return texts;
}

void TestContext::setIni(const std::string &content)
{
    writeFile(ctx.state.settingsPath, content);
}

} // namespace zuna::test
