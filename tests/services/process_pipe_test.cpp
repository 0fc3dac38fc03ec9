// runProcess on POSIX: a child that writes a lot before it reads its input, a child that exits
// without reading, and a program that does not exist.
#include "services/process_pipe.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

namespace zuna::services {
namespace {

constexpr std::size_t kMiB = 1024 * 1024;

// Bytes of every value, so that nothing is taken for an end or a line.
std::string binaryInput(std::size_t size)
{
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>((i * 7919) % 256);
    return text;
}

TEST(RunProcessTest, ChildThatWritesMoreThanAPipeBeforeReadingGetsAllItsInput)
{
    // 1 MiB on each output first, then the whole input echoed back.
    const std::string script = "head -c 1048576 /dev/zero | tr '\\0' o; "
                               "head -c 1048576 /dev/zero | tr '\\0' e >&2; cat";
    const std::string input = binaryInput(kMiB);
    const auto result = runProcess("sh", {"-c", script}, input);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->exitCode, 0);
    ASSERT_EQ(result->out.size(), 2 * kMiB);
    EXPECT_EQ(result->out.find_first_not_of('o'), kMiB);
    EXPECT_TRUE(result->out.ends_with(input));
    EXPECT_EQ(result->err, std::string(kMiB, 'e'));
}

volatile std::sig_atomic_t g_sigpipes = 0; // a signal handler can reach nothing else

TEST(RunProcessTest, ChildThatExitsWithoutReadingLeavesNoSignal)
{
    // The program's own handler stays and never sees the broken pipe.
    struct sigaction counting {}, previous{};
    counting.sa_handler = [](int) { g_sigpipes = g_sigpipes + 1; };
    ASSERT_EQ(::sigaction(SIGPIPE, &counting, &previous), 0);
    g_sigpipes = 0;

    const auto result = runProcess("sh", {"-c", "echo konec; exit 3"}, binaryInput(4 * kMiB));

    struct sigaction after {};
    ::sigaction(SIGPIPE, &previous, &after);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->exitCode, 3);
    EXPECT_EQ(result->out, "konec\n");
    EXPECT_EQ(g_sigpipes, 0);
    EXPECT_EQ(after.sa_handler, counting.sa_handler);
    sigset_t pending;
    ::sigpending(&pending);
    EXPECT_FALSE(sigismember(&pending, SIGPIPE));
}

TEST(RunProcessTest, ProgramStillRunningAfterTheTimeoutIsEnded)
{
    // Output before the wait still arrives; the program is killed, not left behind.
    const auto result = runProcess("/bin/sh", {"-c", "echo vidim; exec sleep 60"}, {}, std::chrono::milliseconds(300));
    ASSERT_TRUE(result) << result.error();
    EXPECT_TRUE(result->timedOut);
    EXPECT_EQ(result->out, "vidim\n");
    EXPECT_EQ(result->exitCode, 128 + SIGKILL);
    const auto quick = runProcess("/bin/sh", {"-c", "exit 4"}, {}, std::chrono::milliseconds(20000));
    ASSERT_TRUE(quick) << quick.error();
    EXPECT_FALSE(quick->timedOut);
    EXPECT_EQ(quick->exitCode, 4);
}

TEST(RunProcessTest, MissingProgramGivesTheSystemsText)
{
    const auto result = runProcess("/nikde/chybí", {"a"});
    ASSERT_FALSE(result);
    EXPECT_FALSE(result.error().empty());
}

} // namespace
} // namespace zuna::services
