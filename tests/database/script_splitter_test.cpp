// Batches at "GO" lines, and the lines of a script text.
#include "database/script_splitter.h"

#include <gtest/gtest.h>

#include <utility>

namespace zuna {
namespace {

struct GoLineCase {
    const char *line;
    bool separates;
};

constexpr GoLineCase kGoLines[] = {
    {"GO", true},   {"go", true},           {"Go", true},    {"gO", true},   {"  GO  ", true},   {"\tgo\t", true},
    {"GO\r", true}, {"\x1A GO \x0B", true}, {"GO 2", false}, {"GO;", false}, {"go -- c", false}, {"GOTO x", false},
    {"xGO", false}, {"G O", false},         {"G", false},    {"", false},    {"   ", false},
};

class GoLineTest : public testing::TestWithParam<GoLineCase> {};

TEST_P(GoLineTest, OnlyTheTwoLettersWithBlanksAroundSeparate)
{
    EXPECT_EQ(isGoLine(GetParam().line), GetParam().separates) << '"' << GetParam().line << '"';
}

INSTANTIATE_TEST_SUITE_P(ScriptSplitter, GoLineTest, testing::ValuesIn(kGoLines));

struct SplitCase {
    const char *name;
    std::vector<std::string> lines;
    std::vector<std::pair<std::string, std::size_t>> batches; // text, index of its GO line
    std::string trailing;
};

const SplitCase kSplitCases[] = {
    {"BlanksAndTabsAroundGo", {"select 1", " \t GO \t", "select 2"}, {{"select 1\r\n", 1}}, "select 2\r\n"},
    {"RepeatCountSemicolonAndCommentStayInBatch",
     {"a", "GO 2", "b", "GO;", "c", "go -- c", "GO"},
     {{"a\r\nGO 2\r\nb\r\nGO;\r\nc\r\ngo -- c\r\n", 6}},
     ""},
    {"NoGoIsOneTrailingBatch",
     {"create table t (a int)", "insert t values (1)"},
     {},
     "create table t (a int)\r\ninsert t values (1)\r\n"},
    {"OnlyGoLinesRunNothing", {"GO", "go", " GO "}, {}, ""},
    {"BatchOfOnlyBlanksIsABatch", {"   ", "\t", "GO"}, {{"   \r\n\t\r\n", 2}}, ""},
    {"EndingWithGoLeavesNoTrailingBatch", {"a", "GO"}, {{"a\r\n", 1}}, ""},
    {"TwoGoInARowRunNothingForTheSecond", {"a", "GO", "GO", "b", "GO"}, {{"a\r\n", 1}, {"b\r\n", 4}}, ""},
    {"EmptyLinesAreDroppedBlankLinesKept", {"a", "", "  ", "b", "GO"}, {{"a\r\n  \r\nb\r\n", 4}}, ""},
    {"LinesWithCarriageReturnsSplitAndStayUnchanged",
     {"select 1\r", "GO\r", "select 2\r"},
     {{"select 1\r\r\n", 1}},
     "select 2\r\r\n"},
    {"TrailingBlanksAfterLastGo", {"a", "GO", "  "}, {{"a\r\n", 1}}, "  \r\n"},
    {"NoLines", {}, {}, ""},
};

class SplitBatchesTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitBatchesTest, SplitsAtGoLines)
{
    const SplitCase &c = GetParam();
    std::vector<std::pair<std::string, std::size_t>> batches;
    const std::string trailing =
        splitBatches(c.lines, [&](std::string &batch, std::size_t goLine) { batches.emplace_back(batch, goLine); });
    EXPECT_EQ(batches, c.batches);
    EXPECT_EQ(trailing, c.trailing);
}

INSTANTIATE_TEST_SUITE_P(ScriptSplitter, SplitBatchesTest, testing::ValuesIn(kSplitCases),
                         [](const testing::TestParamInfo<SplitCase> &info) { return info.param.name; });

TEST(ScriptSplitterTest, BatchMovedAwayByTheHandlerDoesNotLeakIntoTheNext)
{
    std::vector<std::string> taken;
    splitBatches(std::vector<std::string>{"a", "GO", "b", "GO"},
                 [&](std::string &batch, std::size_t) { taken.push_back(std::move(batch)); });
    EXPECT_EQ(taken, (std::vector<std::string>{"a\r\n", "b\r\n"}));
}

TEST(ScriptSplitterTest, HugeSingleBatchKeepsEveryLine)
{
    const std::string line(100, 'x');
    const std::vector<std::string> lines(50000, line);
    int batches = 0;
    const std::string trailing = splitBatches(lines, [&](std::string &, std::size_t) { ++batches; });
    EXPECT_EQ(batches, 0);
    EXPECT_EQ(trailing.size(), lines.size() * (line.size() + 2));
}

TEST(ScriptSplitterTest, BlankBatchIsOnlyBlanksAndControlCharacters)
{
    EXPECT_TRUE(isBlankBatch(""));
    EXPECT_TRUE(isBlankBatch("  \r\n\t\r\n"));
    EXPECT_FALSE(isBlankBatch(" x \r\n"));
}

struct LinesCase {
    const char *text;
    std::vector<std::string> lines;
};

const LinesCase kLinesCases[] = {
    {"", {}},
    {"a", {"a"}},
    {"a\r\n", {"a"}},
    {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
    {"a\r\n\r\nb\r\n", {"a", "", "b"}},
    {"\n\n", {"", ""}},
    {"a\n\rb", {"a", "", "b"}},
};

class ScriptLinesTest : public testing::TestWithParam<LinesCase> {};

TEST_P(ScriptLinesTest, EveryLineEndEndsALine)
{
    EXPECT_EQ(splitScriptLines(GetParam().text), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(ScriptSplitter, ScriptLinesTest, testing::ValuesIn(kLinesCases));

TEST(ScriptSplitterTest, CrLfTextSplitsIntoBatchesWithoutStrayCarriageReturns)
{
    const auto lines = splitScriptLines("create proc a as select 1\r\nGO\r\n\r\ncreate proc b as select 2\r\ngo\r\n");
    std::vector<std::string> batches;
    const std::string trailing =
        splitBatches(lines, [&](std::string &batch, std::size_t) { batches.push_back(batch); });
    EXPECT_EQ(batches, (std::vector<std::string>{"create proc a as select 1\r\n", "create proc b as select 2\r\n"}));
    EXPECT_EQ(trailing, "");
}

} // namespace
} // namespace zuna
