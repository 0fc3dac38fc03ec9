// Windows command-line splitting and quoting.
#include "foundation/win_command_line.h"

#include <gtest/gtest.h>

namespace zuna {
namespace {

struct SplitCase {
    const char *line;
    std::vector<std::string> expected;
};

class SplitCommandLineTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitCommandLineTest, FollowsWindowsRules)
{
    EXPECT_EQ(splitCommandLine(GetParam().line), GetParam().expected);
}

const SplitCase kSplitCases[] = {
    {R"(setupzuna.exe /AUTO heslo zIvuz_A)", {"setupzuna.exe", "/AUTO", "heslo", "zIvuz_A"}},
    {R"("C:\Program Files\a.exe" "two words" x)", {R"(C:\Program Files\a.exe)", "two words", "x"}},
    {R"(C:\dir\p.exe a\\b "c\\" "d\"e" f\\\"g)", {R"(C:\dir\p.exe)", R"(a\\b)", R"(c\)", R"(d"e)", R"(f\"g)"}},
    {R"(p "" x)", {"p", "", "x"}},
    {R"(p "a""b")", {"p", R"(a"b)"}},
    {"p\t a  ", {"p", "a"}},
    {"", {}},
    // A leading blank gives an empty program name; only blanks and tabs separate.
    {"  p a", {"", "p", "a"}},
    {"p a\nb\rc", {"p", "a\nb\rc"}},
    // The program name knows no escapes.
    {R"("C:\dir\"x a)", {R"(C:\dir\x)", "a"}},
    // Microsoft's examples of the C runtime rules.
    {R"(p "a b c" d e)", {"p", "a b c", "d", "e"}},
    {R"(p "ab\"c" "\\" d)", {"p", R"(ab"c)", R"(\)", "d"}},
    {R"(p a\\\b d"e f"g h)", {"p", R"(a\\\b)", "de fg", "h"}},
    {R"(p a\\\"b c d)", {"p", R"(a\"b)", "c", "d"}},
    {R"(p a\\\\"b c" d e)", {"p", R"(a\\b c)", "d", "e"}},
    {R"(p a"b"" c d)", {"p", R"(ab" c d)"}},
    // An unclosed quote takes the rest of the line.
    {R"(p "a b)", {"p", "a b"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, SplitCommandLineTest, testing::ValuesIn(kSplitCases));

TEST(QuoteArgumentTest, RoundTripsThroughTheSplitter)
{
    const std::vector<std::string> arguments = {"plain", "two words", "", R"(quote"inside)", R"(trail\)",
                                                R"(C:\Program Files\)", R"(a\\"b)", "tab\there"};
    EXPECT_EQ(splitArguments(joinArguments(arguments)), arguments);
    EXPECT_EQ(quoteArgument("plain"), "plain");
    EXPECT_EQ(quoteArgument(R"(C:\Program Files\)"), R"("C:\Program Files\\")");
}

} // namespace
} // namespace zuna
