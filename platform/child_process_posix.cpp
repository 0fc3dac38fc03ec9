// Child processes on POSIX: posix_spawn with an argument vector, never a shell.
#include "platform/child_process.h"

#include "foundation/win_command_line.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace zuna {

namespace {

struct SpawnPlan {
    std::string image;
    std::vector<std::string> arguments; // argv, argv[0] first
    std::string workingFolder;
    bool hidden = false;
};

SystemError errorOf(int code)
{
    return {code, systemErrorText(code)};
}

// A relative image is taken from our own current folder, as Windows does, not from the
// child's working folder.
std::string absoluteImage(const std::string &image)
{
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(image, ec);
    return ec ? image : absolute.string();
}

// Owns the spawn attribute objects for the duration of one spawn.
class SpawnSetup {
  public:
    SpawnSetup()
    {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup &) = delete;
    SpawnSetup &operator=(const SpawnSetup &) = delete;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

int prepare(SpawnSetup &setup, const SpawnPlan &plan)
{
    if (plan.hidden) {
        // A hidden child has no console to show: its standard streams go nowhere.
        for (int fd = 0; fd <= 2; ++fd) {
            const int mode = fd == 0 ? O_RDONLY : O_WRONLY;
            if (int rc = posix_spawn_file_actions_addopen(&setup.actions, fd, "/dev/null", mode, 0))
                return rc;
        }
    }
    if (!plan.workingFolder.empty())
        if (int rc = posix_spawn_file_actions_addchdir_np(&setup.actions, plan.workingFolder.c_str()))
            return rc;
    // No inherited handles beyond the standard streams.
    if (int rc = posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3))
        return rc;
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&setup.attributes, &none);
    posix_spawnattr_setsigdefault(&setup.attributes, &all);
    return posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

std::expected<ChildProcess, SystemError> spawn(const SpawnPlan &plan)
{
    if (plan.image.empty() || plan.arguments.empty())
        return std::unexpected(errorOf(ENOENT));
    SpawnSetup setup;
    if (int rc = prepare(setup, plan))
        return std::unexpected(errorOf(rc));
    std::vector<char *> argv;
    for (const std::string &argument : plan.arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    // A bare name is looked for on PATH; a name with a folder part is a path.
    const bool searchPath = plan.image.find('/') == std::string::npos;
    const std::string image = searchPath ? plan.image : absoluteImage(plan.image);
    pid_t pid = 0;
    const int rc = searchPath
                       ? posix_spawnp(&pid, image.c_str(), &setup.actions, &setup.attributes, argv.data(), environ)
                       : posix_spawn(&pid, image.c_str(), &setup.actions, &setup.attributes, argv.data(), environ);
    if (rc != 0)
        return std::unexpected(errorOf(rc));
    return ChildProcess(pid, static_cast<std::uint32_t>(pid), 0);
}

int decodeStatus(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

} // namespace

// A child nobody waits for is reaped in the background so that it leaves no zombie.
void ChildProcess::release()
{
    if (m_native == kNone || m_ended) {
        m_native = kNone;
        return;
    }
    const pid_t pid = static_cast<pid_t>(m_native);
    m_native = kNone;
    // The reaper touches nothing but its pid, so it may outlive everything at exit.
    try {
        std::thread([pid] {
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error &) {
        // No thread to spare: the child stays a zombie until we exit; nothing else is lost.
    }
}

std::optional<int> ChildProcess::exitCode()
{
    if (m_ended || m_native == kNone)
        return m_exitCode;
    int status = 0;
    pid_t rc = 0;
    do
        rc = waitpid(static_cast<pid_t>(m_native), &status, WNOHANG);
    while (rc < 0 && errno == EINTR);
    if (rc == 0)
        return std::nullopt;
    return ended(rc < 0 ? -1 : decodeStatus(status));
}

int ChildProcess::waitForExit()
{
    if (m_ended || m_native == kNone)
        return m_exitCode;
    int status = 0;
    pid_t rc = 0;
    do
        rc = waitpid(static_cast<pid_t>(m_native), &status, 0);
    while (rc < 0 && errno == EINTR);
    return ended(rc < 0 ? -1 : decodeStatus(status));
}

std::expected<ChildProcess, SystemError> createProcess(const std::string &program, const std::string &commandLine,
                                                       const std::string &workingFolder)
{
    SpawnPlan plan;
    plan.arguments = splitCommandLine(commandLine);
    if (plan.arguments.empty() && !program.empty())
        plan.arguments.push_back(program);
    if (plan.arguments.empty())
        return std::unexpected(errorOf(EINVAL));
    // A given program is a file name, never looked for on PATH.
    plan.image = program.empty() ? plan.arguments.front() : absoluteImage(program);
    plan.workingFolder = workingFolder;
    return spawn(plan);
}

std::expected<ChildProcess, SystemError> shellExecute(const std::string &file, const std::string &parameters,
                                                      bool /*elevated*/, bool hidden, const std::string &workingFolder)
{
    SpawnPlan plan;
    plan.image = file;
    plan.workingFolder = workingFolder;
    plan.arguments.push_back(file);
    for (std::string &argument : splitArguments(parameters))
        plan.arguments.push_back(std::move(argument));
    plan.hidden = hidden;
    return spawn(plan);
}

std::string systemErrorText(int code)
{
    char buffer[256];
    return strerror_r(code, buffer, sizeof buffer);
}

bool userAccountControlEnabled()
{
    return false;
}

} // namespace zuna
