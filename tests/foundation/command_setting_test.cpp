// Commands from settings: the POSIX split, and the command line that gives the arguments back.
#include "foundation/command_setting.h"

#include "foundation/win_command_line.h"

#include <gtest/gtest.h>

namespace zuna {
namespace {

// Checks both directions between a command text and its argument list. splitPosixCommand follows
// shell quoting but expands and runs nothing, and commandLineOf builds a line that
// splitCommandLine must take apart into the same arguments.
struct PosixCase {
    const char *text;
    std::vector<std::string> expected;
};

class PosixCommandTest : public testing::TestWithParam<PosixCase> {};

TEST_P(PosixCommandTest, SplitsAsAShellWithoutExpansions)
{
    const auto split = splitPosixCommand(GetParam().text);
    ASSERT_TRUE(split) << split.error();
    EXPECT_EQ(*split, GetParam().expected);
}

// Inside double quotes a backslash disappears before a quote, a backslash or a dollar sign, but
// stays before x; inside single quotes it is an ordinary character. Quotes in mid-word join, so
// a"b c"d is one argument, and an empty pair still makes an empty one.
const PosixCase kPosixCases[] = {
    {"notify-send -u critical", {"notify-send", "-u", "critical"}},
    {R"("/opt/Zuna Setup/msgcmd")", {"/opt/Zuna Setup/msgcmd"}},
    {R"('/opt/Zuna Setup/msgcmd' --to)", {"/opt/Zuna Setup/msgcmd", "--to"}},
    {R"(/opt/Zuna\ Setup/msgcmd x)", {"/opt/Zuna Setup/msgcmd", "x"}},
    {R"(p "a \"b\" \\ \$ \x" 'c\d' "" '')", {"p", R"(a "b" \ $ \x)", R"(c\d)", "", ""}},
    {R"(p a"b c"d)", {"p", "ab cd"}},
    // No shell: these are plain characters.
    {"p ; rm -rf / | x && $(id) `id` > f", {"p", ";", "rm", "-rf", "/", "|", "x", "&&", "$(id)", "`id`", ">", "f"}},
    {"  p\t a  ", {"p", "a"}},
    {"", {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, PosixCommandTest, testing::ValuesIn(kPosixCases));

TEST(PosixCommandTest, UnclosedQuotesAndATrailingBackslashAreRefused)
{
    // In the third text the backslash escapes the last quote, so the opening one is never closed.
    for (const char *text : {R"("/opt/Zuna Setup/msgcmd)", "p 'a", R"(p "a\")", "p a\\"})
        EXPECT_FALSE(splitPosixCommand(text)) << text;
}

TEST(CommandLineOfTest, GivesTheArgumentsBackExactly)
{
    // These hold what quoting easily loses: a backslash before a quote or at the very end, an
    // empty argument, a tab.
    const std::vector<std::vector<std::string>> cases = {
        {"/opt/Zuna Setup/msgcmd", "PC1", "x\" Odpojte \\\" a\\"},
        {R"(C:\Program Files\Zuna\msg.exe)", "", "tab\there"},
        {"net", "send", "PC-1", "Byl jste odpojen (zIvuz_'Ž\")"},
    };
    for (const auto &arguments : cases) {
        const auto line = commandLineOf(arguments);
        ASSERT_TRUE(line) << line.error();
        EXPECT_EQ(splitCommandLine(*line), arguments) << *line;
    }
    EXPECT_FALSE(commandLineOf({"/opt/a\"b", "x"})) << "a program name cannot carry a quote";
}

} // namespace
} // namespace zuna
