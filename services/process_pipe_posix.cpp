// runProcess on POSIX: posix_spawnp with three pipes, read together with poll.
#include "services/process_pipe.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace zuna::services {

namespace {

class Pipe {
  public:
    Pipe() { m_ok = ::pipe2(m_fd, O_CLOEXEC) == 0; }
    ~Pipe()
    {
        closeRead();
        closeWrite();
    }
    Pipe(const Pipe &) = delete;
    Pipe &operator=(const Pipe &) = delete;
    bool ok() const { return m_ok; }
    int read() const { return m_fd[0]; }
    int write() const { return m_fd[1]; }
    void closeRead() { closeEnd(0); }
    void closeWrite() { closeEnd(1); }

  private:
    void closeEnd(int end)
    {
        if (m_ok && m_fd[end] >= 0)
            ::close(m_fd[end]);
        m_fd[end] = -1;
    }
    int m_fd[2] = {-1, -1};
    bool m_ok = false;
};

class SpawnActions {
  public:
    SpawnActions() { posix_spawn_file_actions_init(&actions); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
    SpawnActions(const SpawnActions &) = delete;
    SpawnActions &operator=(const SpawnActions &) = delete;
    posix_spawn_file_actions_t actions;
};

void writeAll(int fd, std::string_view input)
{
    // A child that exits without reading must not kill us with SIGPIPE.
    while (!input.empty()) {
        const ssize_t n = ::write(fd, input.data(), input.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        input.remove_prefix(static_cast<std::size_t>(n));
    }
}

void readBoth(int outFd, int errFd, std::string &out, std::string &err)
{
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string *targets[2] = {&out, &err};
    int open = 2;
    char buffer[4096];
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                targets[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

int waitExit(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

} // namespace

std::expected<ProcessOutput, std::string> runProcess(const std::string &program,
                                                     const std::vector<std::string> &arguments,
                                                     std::string_view input)
{
    Pipe in, out, err;
    if (!in.ok() || !out.ok() || !err.ok())
        return std::unexpected(std::string(std::strerror(errno)));
    SpawnActions spawn;
    posix_spawn_file_actions_adddup2(&spawn.actions, in.read(), 0);
    posix_spawn_file_actions_adddup2(&spawn.actions, out.write(), 1);
    posix_spawn_file_actions_adddup2(&spawn.actions, err.write(), 2);
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, program.c_str(), &spawn.actions, nullptr, argv.data(), environ);
    if (spawned != 0)
        return std::unexpected(std::string(std::strerror(spawned)));
    in.closeRead();
    out.closeWrite();
    err.closeWrite();
    struct sigaction ignore {}, previous{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous);
    writeAll(in.write(), input);
    ::sigaction(SIGPIPE, &previous, nullptr);
    in.closeWrite();
    ProcessOutput result;
    readBoth(out.read(), err.read(), result.out, result.err);
    result.exitCode = waitExit(pid);
    return result;
}

} // namespace zuna::services
