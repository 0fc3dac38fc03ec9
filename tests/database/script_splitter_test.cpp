// Batches at "GO" lines, and the lines of a script text.
#include "database/script_splitter.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <utility>

namespace zuna {
namespace {

using test::writeFile;

struct GoLineCase {
    const char *line;
    bool separates;
};

// Blanks and control characters around the two letters are ignored, so "\x1A GO \x0B" separates.
// Anything else on the line stops it: a repeat count ("GO 2"), a semicolon, a comment, or a blank
// between the letters ("G O").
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
    // Becomes the last part of the test's name through the generator below, so it must be unique
    // in the table and hold only letters, digits and underscores.
    const char *name;
    std::vector<std::string> lines;
    // The index counts from 0 in `lines`, dropped empty lines included: in {"a", "", "  ", "b",
    // "GO"} the GO line is 4 although only three lines reach the batch.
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
    // The handler receives only batches closed by a GO line. Text after the last GO comes back as
    // the return value, and a caller that ignores it loses the end of the script.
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
    // The handler gets a modifiable string and may move from it. The splitter must therefore begin
    // each batch from an empty text, whatever state the handler left the string in.
    splitBatches(std::vector<std::string>{"a", "GO", "b", "GO"},
                 [&](std::string &batch, std::size_t) { taken.push_back(std::move(batch)); });
    EXPECT_EQ(taken, (std::vector<std::string>{"a\r\n", "b\r\n"}));
}

TEST(ScriptSplitterTest, HugeSingleBatchKeepsEveryLine)
{
    const std::string line(100, 'x');
    const std::vector<std::string> lines(50000, line);
    int batches = 0;
    // With no GO line the handler is not called and all the text is returned: 50000 lines of 100
    // characters plus 2 for "\r\n" make 5,100,000 characters.
    const std::string trailing = splitBatches(lines, [&](std::string &, std::size_t) { ++batches; });
    EXPECT_EQ(batches, 0);
    EXPECT_EQ(trailing.size(), lines.size() * (line.size() + 2));
}

TEST(ScriptSplitterTest, BlankBatchIsOnlyBlanksAndControlCharacters)
{
    // Empty text counts as blank too, so a caller can use this one check for "nothing to run".
    EXPECT_TRUE(isBlankBatch(""));
    EXPECT_TRUE(isBlankBatch("  \r\n\t\r\n"));
    EXPECT_FALSE(isBlankBatch(" x \r\n"));
}

struct LinesCase {
    const char *text;
    std::vector<std::string> lines;
};

// CR LF is one line end, and a lone CR or a lone LF is one as well. LF followed by CR is two, so
// "a\n\rb" has an empty line in the middle. A line end closes a line without opening another:
// "a\r\n" is one line, "\n\n" is two empty ones, and empty text has none.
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
    // The empty line after the first GO is dropped, so the second batch starts directly with its
    // "create proc".
    const auto lines = splitScriptLines("create proc a as select 1\r\nGO\r\n\r\ncreate proc b as select 2\r\ngo\r\n");
    std::vector<std::string> batches;
    const std::string trailing =
        splitBatches(lines, [&](std::string &batch, std::size_t) { batches.push_back(batch); });
    EXPECT_EQ(batches, (std::vector<std::string>{"create proc a as select 1\r\n", "create proc b as select 2\r\n"}));
    EXPECT_EQ(trailing, "");
}

// --- the streaming splitter over text ---

using Batches = std::vector<std::pair<std::string, std::size_t>>;

// Holds the whole outcome of one split, so that the different ways of splitting can be compared
// with a single ==.
struct Split {
    Batches batches;
    std::string trailing;
    bool operator==(const Split &) const = default;
};

// The reference result: the text is first cut into a list of lines, then split. The other helpers
// below must agree with it.
Split splitByLines(std::string_view text)
{
    Split split;
    split.trailing = splitBatches(splitScriptLines(text),
                                  [&](std::string &batch, std::size_t goLine) { split.batches.emplace_back(batch, goLine); });
    return split;
}

// blockSize must be at least 1, or the loop would not advance. The last block may be shorter, and
// empty text pushes nothing at all.
Split splitInBlocks(std::string_view text, std::size_t blockSize)
{
    Split split;
    ScriptSplitter splitter([&](std::string &batch, std::size_t goLine) { split.batches.emplace_back(batch, goLine); });
    for (std::size_t at = 0; at < text.size(); at += blockSize)
        splitter.pushText(text.substr(at, blockSize));
    // Must come after the last pushText: it hands back what followed the last GO, including a
    // final line that has no line end.
    split.trailing = splitter.finish();
    return split;
}

// Mixes the three kinds of line end, GO lines in a row, lines of blanks and bytes outside ASCII,
// which a block size of 1 pushes one at a time. The entries are C strings, so a zero byte would
// cut a text short.
const char *const kTexts[] = {
    "",
    "a",
    "a\r\n",
    "a\r\nGO\r\nb",
    "create proc a as\r\nselect 1\r\nGO\nGO\r\n\r\ncreate proc b as select 2\ngo\r\n  \r\n",
    "a\rGO\rb\r\r\nc\n\rGO\r",
    " \t gO \t\r\nGO 2\r\nx\r\ngo\n\n\n",
    "\xEF\xBB\xBFselect '\xC5\xBElu\xC5\xA5ou\xC4\x8Dk\xC3\xBD'\r\nGO\r\n",
    "GO\r\nGO\r\n",
};

Split splitWhole(std::string_view text)
{
    Split split;
    split.trailing =
        splitScriptText(text, [&](std::string &batch, std::size_t goLine) { split.batches.emplace_back(batch, goLine); });
    return split;
}

// Found without copying, made into text afterwards: from the text and from its lines.
Split scanned(std::string_view text)
{
    Split split;
    const ScriptSpan rest = scanScriptText(text, [&](ScriptSpan span, std::size_t goLine) {
        // The entry is added empty first, because the next call appends the batch text straight
        // into it.
        split.batches.emplace_back("", goLine);
        appendBatchText(text, span, split.batches.back().first);
    });
    appendBatchText(text, rest, split.trailing);
    return split;
}

Split scannedLines(std::string_view text)
{
    // The list is kept in a local because a span holds no text: it has to be resolved against the
    // same lines that were scanned.
    const std::vector<std::string> lines = splitScriptLines(text);
    Split split;
    const ScriptSpan rest = scanScriptLines(lines, [&](ScriptSpan span, std::size_t goLine) {
        split.batches.emplace_back("", goLine);
        appendBatchLines(lines, span, split.batches.back().first);
    });
    appendBatchLines(lines, rest, split.trailing);
    return split;
}

class StreamingSplitTest : public testing::TestWithParam<const char *> {};

// Wherever a block ends (inside a line, between CR and LF, right after a GO), the batches
// are those of the line list; so are those found without copying.
TEST_P(StreamingSplitTest, EveryBlockSizeGivesTheBatchesOfTheLineList)
{
    const std::string_view text = GetParam();
    const Split expected = splitByLines(text);
    // Runs one past the text length so that a block larger than the text is tried too, and so that
    // empty text still gets one round.
    for (std::size_t blockSize = 1; blockSize <= text.size() + 1; ++blockSize)
        EXPECT_EQ(splitInBlocks(text, blockSize), expected) << "block size " << blockSize;
    EXPECT_EQ(splitWhole(text), expected);
    EXPECT_EQ(scanned(text), expected);
    EXPECT_EQ(scannedLines(text), expected);
    EXPECT_EQ(countScriptLines(text), splitScriptLines(text).size());
}

INSTANTIATE_TEST_SUITE_P(ScriptSplitter, StreamingSplitTest, testing::ValuesIn(kTexts));

TEST(ScriptSplitterTest, TextOfLoneCarriageReturnsSplitsLikeTheLineList)
{
    std::string text;
    // Every third number is followed by a GO, which makes 667 batches. The text has 24,891
    // characters, so blocks of 4096 cut it six times at places unrelated to its lines.
    for (int i = 0; i < 2000; ++i)
        text += "select " + std::to_string(i) + (i % 3 == 0 ? "\rGO\r" : "\r");
    EXPECT_EQ(splitInBlocks(text, 4096), splitByLines(text));
}

TEST(ScriptSplitterTest, FileIsSplitInBlocksLikeItsText)
{
    test::TempDir dir;
    std::string text;
    // Builds about 1.6 million characters with CR LF and LF mixed inside each procedure. The
    // statement added after the loop has no GO and no line end, so it must come back as the
    // trailing text.
    for (int i = 0; i < 40000; ++i)
        text += "create procedure p" + std::to_string(i) + " as\r\nselect 1\n" + (i % 2 ? "GO\r\n" : "go\n");
    text += "select 'last'";
    writeFile(dir.path() / "script.sql", text);

    Split fromFile;
    auto trailing = splitScriptFile(dir.file("script.sql"), [&](std::string &batch, std::size_t goLine) {
        fromFile.batches.emplace_back(batch, goLine);
    });
    // Stops the test here if the file was not read, since the next line dereferences the optional.
    // A missing file gives an empty optional, which differs from a file whose trailing text is
    // empty.
    ASSERT_TRUE(trailing.has_value());
    fromFile.trailing = *trailing;
    EXPECT_EQ(fromFile, splitByLines(text));
    EXPECT_FALSE(splitScriptFile(dir.file("missing.sql"), [](std::string &, std::size_t) {}).has_value());
}

} // namespace
} // namespace zuna
