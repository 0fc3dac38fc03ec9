// A run history nested deeper than its format: set aside as damaged, never written back
// (which overflowed the stack at the end of every run).
#include "reporting/run_report.h"

#include "foundation/file_io.h"
#include "tests/support/test_context.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

namespace zuna::reporting {
namespace {

TEST(RunHistoryDepthTest, DeeplyNestedHistoryIsSetAsideAndANewOneStarted)
{
    test::TestContext t;
    const std::string path = runHistoryPath(t.ctx.state);
    constexpr std::size_t kLevels = 100000;
    const std::string deep = "{\"format\": 1, \"runs\": [" + std::string(kLevels, '[') + std::string(kLevels, ']') + "]}";
    std::ofstream(path) << deep;

    beginRunReport(t.ctx);
    finishRunReport(t.ctx);

    EXPECT_EQ(readWholeFile(path + ".damaged")->value_or(""), deep);
    const auto history = nlohmann::json::parse(readWholeFile(path)->value_or(""));
    EXPECT_EQ(history["runs"].size(), 1u);
    // A history as this program writes it nests exactly as deep as the bound allows.
    const nlohmann::ordered_json run = {{"databases", {{{"name", "x"}}}}};
    const auto once = mergedHistory(history.dump(), run);
    ASSERT_TRUE(once);
    EXPECT_TRUE(mergedHistory(once->dump(), run));
}

} // namespace
} // namespace zuna::reporting
