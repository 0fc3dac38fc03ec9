// runProcess through CreateProcessW and pipes: the child reads back every argument and the
// whole standard input; its output, error output and exit code come back apart.
#include "services/process_pipe.h"
#include "tests/windows/child_role.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zuna::test {
namespace {

using zuna::services::runProcess;

// What the echo role writes for these arguments and this input.
std::string echoed(const std::vector<std::string> &arguments, const std::string &input)
{
    std::string out = std::to_string(arguments.size()) + '\n';
    for (const std::string &argument : arguments)
        out += std::to_string(argument.size()) + ':' + argument + '\n';
    return out + input;
}

TEST(WindowsRunProcessTest, ArgumentsAndInputReachTheChildUnchanged)
{
    const std::vector<std::string> hostile = {
        "", "two words", "quote\"inside", "ends with backslash\\", "a\\\\\"b", "Příliš žluťoučký kůň",
        "; & | > nul", "%PATH%", "{braces};x=y",
    };
    std::vector<std::string> arguments{"--echo", "4"};
    arguments.insert(arguments.end(), hostile.begin(), hostile.end());
    // Line ends, a NUL and more than one pipe buffer of input.
    const std::string input = "heslo=\"tajné\";\r\nřádek\n" + std::string(1, '\0') + std::string(200000, 'x');

    const auto result = runProcess(selfPath(), arguments, input);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(result->exitCode, 4);
    EXPECT_EQ(result->out, echoed(hostile, input));
    EXPECT_EQ(result->err, "chybový výstup\n");
}

TEST(WindowsRunProcessTest, NoInputGivesTheChildAnEndOfFile)
{
    const auto result = runProcess(selfPath(), {"--echo", "0"});
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(result->exitCode, 0);
    EXPECT_EQ(result->out, echoed({}, ""));
}

TEST(WindowsRunProcessTest, ChildThatWritesMoreThanAPipeBeforeReadingGetsAllItsInput)
{
    constexpr std::size_t kMiB = 1024 * 1024;
    std::string input(kMiB, '\0');
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<char>((i * 7919) % 256);

    const auto result = runProcess(selfPath(), {"--flood", std::to_string(kMiB)}, input);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(result->exitCode, 0);
    ASSERT_EQ(result->out.size(), 2 * kMiB);
    EXPECT_EQ(result->out.find_first_not_of('o'), kMiB);
    EXPECT_TRUE(result->out.ends_with(input));
    EXPECT_EQ(result->err, std::string(kMiB, 'e'));
}

TEST(WindowsRunProcessTest, ChildThatExitsWithoutReadingEndsTheWrite)
{
    const auto result = runProcess(selfPath(), {"--exit-with", "3"}, std::string(4 * 1024 * 1024, 'x'));
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(result->exitCode, 3);
}

TEST(WindowsRunProcessTest, ProgramStillRunningAfterTheTimeoutIsEnded)
{
    // As an older service tool whose help window waits for a click.
    const auto result = runProcess(selfPath(), {"--wait-ms", "60000"}, {}, std::chrono::milliseconds(500));
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_TRUE(result->timedOut);
    const auto quick = runProcess(selfPath(), {"--exit-with", "4"}, {}, std::chrono::milliseconds(20000));
    ASSERT_TRUE(quick.has_value()) << quick.error();
    EXPECT_FALSE(quick->timedOut);
    EXPECT_EQ(quick->exitCode, 4);
}

TEST(WindowsRunProcessTest, MissingProgramGivesTheSystemsText)
{
    const auto result = runProcess("C:\\nikde\\chybí.exe", {"a"});
    ASSERT_FALSE(result.has_value());
    EXPECT_FALSE(result.error().empty());
}

} // namespace
} // namespace zuna::test
