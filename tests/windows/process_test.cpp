// Starting programs through CreateProcessW and ShellExecuteExW: waits, exit codes, failures.
#include "platform/process_launch.h"
#include "foundation/utf8_path.h"
#include "foundation/win_command_line.h"
#include "tests/support/test_context.h"
#include "tests/windows/child_role.h"

#include <gtest/gtest.h>

namespace zuna::test {
namespace {

struct ExitCase {
    int code;
};

class ExecuteFileExitTest : public testing::TestWithParam<ExitCase> {};

// 259 is STILL_ACTIVE: a child that exits with it must still count as ended.
TEST_P(ExecuteFileExitTest, WaitGivesTheChildsExitCode)
{
    TestContext t;
    const int code = GetParam().code;
    EXPECT_EQ(ExecuteFile(t.ctx, selfPath(), "--exit-with " + std::to_string(code), kExecuteWait | kExecuteHidden), code);
}

INSTANTIATE_TEST_SUITE_P(Codes, ExecuteFileExitTest, testing::Values(ExitCase{0}, ExitCase{7}, ExitCase{259}));

TEST(ExecuteFileTest, WithoutWaitGivesZero)
{
    TestContext t;
    EXPECT_EQ(ExecuteFile(t.ctx, selfPath(), "--exit-with 5", kExecuteHidden), 0);
}

TEST(ExecuteFileTest, MissingProgramGivesMinusOneAndLogsWhy)
{
    TestContext t;
    const std::string missing = utf8String(t.dir.path() / utf8Path("chybí.exe"));
    EXPECT_EQ(ExecuteFile(t.ctx, missing, "", kExecuteWait), -1);
    EXPECT_NE(t.runLog().find("Nelze spustit soubor"), std::string::npos) << t.runLog();
}

TEST(ExecProgPTest, WaitsAndShowsTheMessageAfter)
{
    TestContext t;
    ProcessInformation info;
    _ExecProgP(t.ctx, selfPath(), joinArguments({selfPath(), "--exit-with", "3"}), "Hotovo", "", true, info);
    EXPECT_NE(info.processId, 0u);
    ASSERT_EQ(t.ui.messages.size(), 1u);
    EXPECT_EQ(t.ui.messages[0].text, "Hotovo");
}

TEST(ExecProgPTest, CommandLineThatCannotStartShowsTheSystemError)
{
    TestContext t;
    // No program given: the first token names it, and it does not exist.
    _ExecProgP(t.ctx, "", "\"" + (t.dir.path() / "nic.exe").string() + "\" a", "", "", true);
    ASSERT_EQ(t.ui.messages.size(), 1u);
    EXPECT_NE(t.ui.messages[0].text.find("Nelze vytvořit proces"), std::string::npos);
}

} // namespace
} // namespace zuna::test
