// Child processes: reading the end, no handles leaked into the child, no zombies left.
#include "platform/child_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace zuna {
namespace {

TEST(ChildProcessTest, ExitCodeIsEmptyWhileRunningThenTheCode)
{
    auto child = createProcess("", R"(sh -c "sleep 0.3; exit 4")", "");
    ASSERT_TRUE(child.has_value());

    EXPECT_EQ(child->exitCode(), std::nullopt);
    EXPECT_EQ(child->waitForExit(), 4);
    EXPECT_EQ(child->exitCode(), 4);
}

TEST(ChildProcessTest, OpenFilesOfTheParentDoNotReachTheChild)
{
    const int fd = open("/dev/null", O_RDONLY); // deliberately without O_CLOEXEC
    ASSERT_GE(fd, 3);
    const std::string probe = "test -e /proc/self/fd/" + std::to_string(fd) + " && exit 1; exit 0";

    auto child = createProcess("/bin/sh", "sh -c \"" + probe + "\"", "");
    close(fd);

    ASSERT_TRUE(child.has_value());
    EXPECT_EQ(child->waitForExit(), 0);
}

// The third field of /proc/<pid>/stat: 'Z' for a zombie; empty once the pid is gone.
char processState(std::uint32_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? '\0' : line[close + 2];
}

TEST(ChildProcessTest, ChildNobodyWaitsForLeavesNoZombie)
{
    std::uint32_t pid = 0;
    {
        auto child = createProcess("", "sh -c \"sleep 0.1\"", "");
        ASSERT_TRUE(child.has_value());
        pid = child->processId();
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (processState(pid) != '\0' && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));

    EXPECT_EQ(processState(pid), '\0');
}

} // namespace
} // namespace zuna
