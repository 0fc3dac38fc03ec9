// The password of setupzuna /AUTO as other users see it: another process reading
// /proc/<pid>/cmdline while the run goes on finds no piece of it; "-" reads it from
// standard input and the run signs in with it.
#include "tests/support/database_fixtures.h"
#include "tests/support/temp_dir.h"
#include "tools/tds-standin/fixture_bridge.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace zuna::test {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// No four-character piece of this may occur in the program's path or its other arguments, or the
// leak check would report a false match.
const std::string kPassword = "Tajne-Heslo_7x;q";
constexpr const char *kMissingDatabase = "zIvuz_Neni";

class PasswordArgumentEndToEnd : public testing::Test {
  protected:
    void SetUp() override
    {
        served = standin::serveFixture(server, loadServerFixture());
        server.addLogin("sa", kPassword);
        const auto started = server.start();
        ASSERT_TRUE(started) << started.error();
        fs::create_directories(programFolder);
        // The program runs from a copy in the temporary folder, where the test puts its ini files
        // and later looks for its logs and report.
        fs::copy_file(ZUNA_SETUPZUNA, programFolder / "setupzuna");
        writeFile(programFolder / "setupzuna.ini",
                  "[SQL]\r\nSERVER=127.0.0.1," + std::to_string(*started) + "\r\n[AUTOSTART]\r\nUSER=sa\r\n");
        writeFile(programFolder / "setupzuna.local.ini", "[AUTOSTART]\r\nMessageTimeout=1\r\n");
        // Set in the test's own environment, which the spawned program inherits through environ.
        // The offscreen platform lets Qt run without a display.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("KORVEN_ROOT", (dir.path() / "KORVEN").c_str(), 1);
    }

    // Starts setupzuna /AUTO <second> <database> with input on its standard input.
    pid_t start(const std::string &second, const std::string &input)
    {
        int in[2];
        if (::pipe(in) != 0)
            return -1;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        // The child must not keep the write end, or it would never see the end of its own standard
        // input.
        posix_spawn_file_actions_addclose(&actions, in[1]);
        const std::string program = (programFolder / "setupzuna").string();
        // argv points into these strings, so they must outlive the spawn call.
        std::vector<std::string> words = {program, "/AUTO", second, kMissingDatabase};
        std::vector<char *> argv;
        for (std::string &word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        // posix_spawn returns an error number instead of setting errno, so any nonzero result is a
        // failure.
        if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
            pid = -1;
        // The parent then drops its read end, writes the input and closes the write end. The child
        // reads the input followed by end of file, or end of file at once when the input is empty.
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        (void)!::write(in[1], input.data(), input.size());
        ::close(in[1]);
        return pid;
    }

    std::string runReport() const { return readFile(programFolder / "setupzunaA.json"); }

    TempDir dir;
    standin::TdsStandin server;
    standin::ServedFixture served;
    // Initialised from dir, which must therefore stay declared before it.
    fs::path programFolder = dir.path() / "Program Zuna";
};

std::string commandLineOf(pid_t pid)
{
    std::string text = readFile("/proc/" + std::to_string(pid) + "/cmdline");
    // The kernel separates the arguments with NUL bytes; spaces make the line readable in a
    // failure message.
    for (char &c : text) {
        if (c == '\0')
            c = ' ';
    }
    return text;
}

// Waits for the end under a guard; -1 when the guard had to stop it.
int waitGuarded(pid_t pid, std::chrono::seconds limit, const std::function<void()> &whileRunning = {})
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        // A program that was ended by a signal also gives -1, like one stopped by the guard.
        if (ended == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // The blocking wait after the kill reaps the child, so no zombie is left behind.
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        if (whileRunning)
            whileRunning();
        std::this_thread::sleep_for(2ms);
    }
}

TEST_F(PasswordArgumentEndToEnd, OtherProcessesFindNoPieceOfThePassword)
{
    const pid_t pid = start(kPassword, "");
    ASSERT_GT(pid, 0);
    int reads = 0;
    std::string leaked;
    const int code = waitGuarded(pid, 60s, [&] {
        // Once the program writes its log, main has long begun.
        if (!fs::exists(programFolder / "setupzunaA.log"))
            return;
        const std::string line = commandLineOf(pid);
        // A process that has ended but is not yet reaped has an empty command line; such a read
        // proves nothing and isn't counted.
        if (line.empty())
            return;
        ++reads;
        // Slides a four-character window over the 16 characters of the password, 13 pieces from
        // "Tajn" to "7x;q", so a partly overwritten password is caught too.
        for (std::size_t i = 0; i + 4 <= kPassword.size(); ++i) {
            if (line.find(kPassword.substr(i, 4)) != std::string::npos)
                leaked = line;
        }
    });
    ASSERT_NE(code, -1) << "the unattended run did not end";
    // Without at least one real read, the empty leaked below would pass untested.
    EXPECT_GT(reads, 0);
    EXPECT_EQ(leaked, "");
    // The run signed in with the password it kept: it stopped only at the missing database.
    EXPECT_NE(runReport().find("\"startFailure\": \"database_not_on_server\""), std::string::npos) << runReport();
}

TEST_F(PasswordArgumentEndToEnd, DashReadsThePasswordFromStandardInput)
{
    // The newline only ends the input line; sign-in succeeds only if it is not taken as part of
    // the password.
    const pid_t pid = start("-", kPassword + "\n");
    ASSERT_GT(pid, 0);
    ASSERT_NE(waitGuarded(pid, 60s), -1) << "the unattended run did not end";
    EXPECT_NE(runReport().find("\"startFailure\": \"database_not_on_server\""), std::string::npos) << runReport();
    const std::string log = readFile(programFolder / "setupzuna.log") + readFile(programFolder / "setupzunaA.log");
    EXPECT_EQ(log.find(kPassword), std::string::npos);
}

} // namespace

} // namespace zuna::test
