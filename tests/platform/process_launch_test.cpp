// Starting programs: arguments, exit codes, working folder and the error dialog.
#include "platform/process_launch.h"

#include "foundation/win_command_line.h"
#include "tests/support/test_context.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

namespace zuna {
namespace {

using test::readFile;
using testing::Contains;
using testing::HasSubstr;
using testing::Not;

// Starts real programs through ExecuteFile and _ExecProgP and judges them by exit codes, by files
// the children write, by the dialogs collected in t.ui.messages and by the run log. ExecuteFile
// reports a failed start by returning -1 and logging it, without a dialog. _ExecProgP shows a
// dialog when the process cannot be created, and otherwise an optional message once the program
// has ended. Most children are small shell scripts that write down what they were given.
class ExecuteFileTest : public testing::Test {
  protected:
    test::TestContext t;
};

TEST_F(ExecuteFileTest, WaitsAndReturnsTheExitCode)
{
    EXPECT_EQ(ExecuteFile(t.ctx, "/bin/sh", R"(-c "exit 7")", kExecuteWait), 7);
    EXPECT_EQ(ExecuteFile(t.ctx, "sh", R"(-c "exit 0")", kExecuteWait), 0); // found on PATH
}

TEST_F(ExecuteFileTest, WithoutWaitReturnsZero)
{
    // Nobody waits for the child, so its exit code 5 cannot be returned; 0 only says that it was
    // started.
    EXPECT_EQ(ExecuteFile(t.ctx, "/bin/sh", R"(-c "exit 5")", 0), 0);
}

TEST_F(ExecuteFileTest, ArgumentsArriveOneByOne)
{
    const std::string out = t.dir.file("args.txt");
    // Each value is hard to quote: a blank, a quote, nothing at all, a closing backslash that
    // could escape the final quote, backslashes before a quote, and text a shell would expand.
    const std::vector<std::string> values = {"a b", R"(c"d)", "", R"(C:\Program Files\)", "x y\\\"z", "$HOME;`id`"};
    // After "-c" and the script, the next word becomes $0, so "sh" fills that place and the values
    // start at $1. printf repeats its format for each argument, which ends every value with a bar.
    std::vector<std::string> arguments = {"-c", "printf '%s|' \"$@\" > '" + out + "'", "sh"};
    arguments.insert(arguments.end(), values.begin(), values.end());

    EXPECT_EQ(ExecuteFile(t.ctx, "/bin/sh", joinArguments(arguments), kExecuteWait), 0);

    std::string expected;
    for (const std::string &value : values)
        expected += value + "|";
    EXPECT_EQ(readFile(out), expected);
}

TEST_F(ExecuteFileTest, FlagsSevenRunHiddenWithTheDefaultVerbWhenUacIsOff)
{
    const std::string out = t.dir.file("fd.txt");
    // $$ is the shell's own process id, so the link shows where the launcher sent the shell's
    // error output; the script redirects only standard output. Exit code 3 shows that flags 7
    // include waiting.
    const std::string script = "readlink /proc/$$/fd/2 > '" + out + "'; exit 3";

    EXPECT_EQ(ExecuteFile(t.ctx, "/bin/sh", joinArguments({"-c", script}), 7), 3);

    EXPECT_EQ(readFile(out), "/dev/null\n");
}

TEST_F(ExecuteFileTest, FileThatCannotBeStartedGivesMinusOne)
{
    // This file exists but is no program, so finding the path is not enough: the failure to
    // execute it must come back as -1 too.
    test::writeFile(t.dir.file("plain.txt"), "no program");

    EXPECT_EQ(ExecuteFile(t.ctx, "/nonexistent/tool", "/I db", kExecuteWait), -1);
    EXPECT_EQ(ExecuteFile(t.ctx, t.dir.file("plain.txt"), "", kExecuteWait), -1);

    EXPECT_THAT(t.runLogTexts(),
                Contains("Nelze spustit soubor /nonexistent/tool - " + std::string(std::strerror(ENOENT))));
    EXPECT_TRUE(t.ui.messages.empty());
}

TEST_F(ExecuteFileTest, WritesEntryAndExitLines)
{
    t.setIni("[DEBUG]\r\nPriorita=9\r\n");

    // The run-as flag makes ExecuteFile ask IsUACActive, whose two lines therefore stand between
    // its own.
    ExecuteFile(t.ctx, "/bin/sh", R"(-c "exit 0")", kExecuteWait | kExecuteRunAs);

    const std::vector<std::string> expected = {"Z funkce VQ_Lib.ExecuteFile", "Z funkce VQ_Lib.IsUACActive",
                                               "K funkce VQ_Lib.IsUACActive", "K funkce VQ_Lib.ExecuteFile"};
    EXPECT_EQ(t.runLogTexts(), expected);
}

TEST(IsUacActiveTest, NeverOnPosix)
{
    test::TestContext t;
    EXPECT_FALSE(IsUACActive(t.ctx));
}

class ExecProgTest : public testing::Test {
  protected:
    std::string expectedDialog(const std::string &program, const std::string &commandLine) const
    {
        // With an empty program the text begins with "( ", since the blank before the command line
        // stays.
        return "Nelze vytvořit proces (" + program + " " + commandLine + ") -  Error code \r\n" + std::strerror(ENOENT);
    }
    std::string expectedDialogLogLine(const std::string &program, const std::string &commandLine) const
    {
        // The dialog's line break becomes one blank here. With the blank already after "code" that
        // makes two, and both must stay for the comparison to match.
        return "Nelze vytvořit proces (" + program + " " + commandLine + ") -  Error code  " + std::strerror(ENOENT);
    }

    test::TestContext t;
};

TEST_F(ExecProgTest, MissingProgramDoesNothing)
{
    // Values other than 0 show that the call clears the structure even when it starts nothing.
    ProcessInformation info{7, 7};

    _ExecProgP(t.ctx, t.dir.file("missing.exe"), "missing.exe /x", "Hotovo", "", true, info);

    EXPECT_EQ(info.processId, 0u);
    EXPECT_TRUE(t.ui.messages.empty());
    // A named program that is missing ends the call silently: no dialog, no closing message and no
    // log line.
    EXPECT_EQ(t.runLog(), "");
}

TEST_F(ExecProgTest, ProcessThatCannotBeCreatedShowsTheErrorDialog)
{
    // Without a program name the first token of the command line is tried instead, and a failure
    // there is reported. "Hotovo" must not follow, so exactly one dialog is expected.
    _ExecProgP(t.ctx, "", R"("/nonexistent/Setup.exe" /ConfigurationFile=x.INI)", "Hotovo", "", true);

    ASSERT_EQ(t.ui.messages.size(), 1u);
    const MessageRequest &dialog = t.ui.messages[0];
    EXPECT_EQ(dialog.text, expectedDialog("", R"("/nonexistent/Setup.exe" /ConfigurationFile=x.INI)"));
    EXPECT_EQ(dialog.type, MsgDlgType::Error);
    EXPECT_EQ(dialog.buttons, std::vector<MsgDlgBtnVl>{MsgDlgBtnVl::mbOKVl});
    // The log keeps the text on one line.
    EXPECT_THAT(t.runLogTexts(),
                Contains(expectedDialogLogLine("", R"("/nonexistent/Setup.exe" /ConfigurationFile=x.INI)")));
}

TEST_F(ExecProgTest, PasswordNeverReachesTheDialogOrTheLog)
{
    // The password must be in the state before the call, as the masking looks for it there. The
    // program is missing on purpose, because the error text quotes the whole command line.
    t.ctx.state.FPassword = "Tajne*123";

    _ExecProgP(t.ctx, "", "/nonexistent/tool /p Tajne*123", "", "", false);

    ASSERT_EQ(t.ui.messages.size(), 1u);
    EXPECT_THAT(t.ui.messages[0].text, Not(HasSubstr("Tajne*123")));
    EXPECT_THAT(t.ui.messages[0].text, HasSubstr("/p *****"));
    EXPECT_THAT(t.runLog(), Not(HasSubstr("Tajne*123")));
}

TEST_F(ExecProgTest, DialogFromAWorkerIsShownOnTheUiThread)
{
    // Written by the worker and read by the loop below, hence atomic.
    std::atomic<bool> done = false;
    std::thread worker([&] {
        _ExecProgP(t.ctx, "", "/nonexistent/SSMS-Setup-ENU.exe /s /w", "", "", true);
        done = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // This thread plays the UI thread. The worker's dialog is shown only when processEvents runs
    // here, so joining at once could leave both threads waiting for each other.
    while (!done && std::chrono::steady_clock::now() < deadline) {
        t.ui.processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    worker.join();

    ASSERT_EQ(t.ui.messages.size(), 1u);
    EXPECT_EQ(t.ui.messages[0].text, expectedDialog("", "/nonexistent/SSMS-Setup-ENU.exe /s /w"));
    // Counts requests passed between threads; at least one shows that the worker did not show the
    // dialog itself.
    EXPECT_GE(t.ui.handedOff.load(), 1);
}

TEST_F(ExecProgTest, WaitsInTheWorkingFolderThenShowsTheMessageAfter)
{
    // The command line is the child's whole command line: its first token is the child's argv[0].
    const std::string script = "sleep 0.2; pwd > out.txt; tr '\\0' '|' < /proc/$$/cmdline >> out.txt";
    // The program run is /bin/sh, yet its argv[0] is "instalator". The last word, "a b", becomes
    // the script's $0 and shows that a blank survives the joining.
    const std::string commandLine = joinArguments({"instalator", "-c", script, "a b"});
    ProcessInformation info;

    _ExecProgP(t.ctx, "/bin/sh", commandLine, "Instalace dokončena", t.dir.path().string(), true, info);

    EXPECT_NE(info.processId, 0u);
    // The pause in the script means the file is complete only if the call really waited. Its
    // relative name puts it in the working folder. Each argument in /proc ends with a zero byte,
    // turned into a bar, so the text ends with one too.
    EXPECT_EQ(readFile(t.dir.file("out.txt")), t.dir.path().string() + "\ninstalator|-c|" + script + "|a b|");
    ASSERT_EQ(t.ui.messages.size(), 1u);
    EXPECT_EQ(t.ui.messages[0].text, "Instalace dokončena");
}

TEST_F(ExecProgTest, WithoutProgramTheCommandLineNamesIt)
{
    const std::string out = t.dir.file("out.txt");

    _ExecProgP(t.ctx, "", joinArguments({"sh", "-c", "echo ok > '" + out + "'"}), "", "", true);

    EXPECT_EQ(readFile(out), "ok\n");
    // An empty closing message means no dialog, even after success.
    EXPECT_TRUE(t.ui.messages.empty());
}

TEST_F(ExecProgTest, GivenProgramIsTakenFromOurCurrentFolder)
{
    // As "INSTDISK.EXE" is started: a bare name, in the current folder, not on PATH.
    const std::string marker = t.dir.file("ran.txt");
    test::writeFile(t.dir.file("INSTDISK.EXE"), "#!/bin/sh\necho ran > '" + marker + "'\n");
    std::filesystem::permissions(t.dir.file("INSTDISK.EXE"), std::filesystem::perms::owner_all);
    std::filesystem::create_directories(t.dir.path() / "elsewhere");
    const std::filesystem::path previous = std::filesystem::current_path();
    // The current folder belongs to the whole process, so it is put back right after the call,
    // before the checks.
    std::filesystem::current_path(t.dir.path());

    // The child's working folder "elsewhere" does not hold the program. The start succeeds only if
    // the bare name is resolved against this process's folder before the child changes to its own.
    _ExecProgP(t.ctx, "INSTDISK.EXE", "INSTDISK.EXE", "", (t.dir.path() / "elsewhere").string(), true);

    std::filesystem::current_path(previous);
    EXPECT_EQ(readFile(marker), "ran\n");
    EXPECT_TRUE(t.ui.messages.empty());
}

TEST_F(ExecProgTest, WritesEntryAndExitLines)
{
    t.setIni("[DEBUG]\r\nPriorita=9\r\n");

    _ExecProgP(t.ctx, "/bin/true", "true", "", "", true);

    const std::vector<std::string> expected = {"Z procedury VQ_Lib._ExecProgP", "K procedury VQ_Lib._ExecProgP"};
    EXPECT_EQ(t.runLogTexts(), expected);
}

} // namespace
} // namespace zuna
