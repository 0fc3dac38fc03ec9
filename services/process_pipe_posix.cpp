// runProcess on POSIX: posix_spawnp with three pipes, written and read together with poll.
#include "services/process_pipe.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <time.h>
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

// Blocks SIGPIPE for this thread while it writes to the child, and takes back the one a write
// to a child that is gone raised: the program is not killed, and neither other threads nor a
// handler of the program see it. Changing the process's disposition instead would race with
// another thread's runProcess restoring it.
class SigpipeBlocked {
  public:
    SigpipeBlocked()
    {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        ::pthread_sigmask(SIG_BLOCK, &m_pipe, &m_previous);
        m_pendingBefore = pending();
    }
    ~SigpipeBlocked()
    {
        if (!m_pendingBefore && pending()) {
            const timespec now{};
            while (::sigtimedwait(&m_pipe, nullptr, &now) < 0 && errno == EINTR) {
            }
        }
        ::pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
    }
    SigpipeBlocked(const SigpipeBlocked &) = delete;
    SigpipeBlocked &operator=(const SigpipeBlocked &) = delete;

  private:
    static bool pending()
    {
        sigset_t set;
        sigemptyset(&set);
        return ::sigpending(&set) == 0 && sigismember(&set, SIGPIPE) == 1;
    }
    sigset_t m_pipe{};
    sigset_t m_previous{};
    bool m_pendingBefore = false;
};

// Writes what the pipe takes now; false once the input is all written or the child no
// longer reads (EPIPE): either way our end is closed next.
bool writeSome(int fd, std::string_view &input)
{
    const ssize_t n = ::write(fd, input.data(), std::min<std::size_t>(input.size(), 65536));
    if (n > 0)
        input.remove_prefix(static_cast<std::size_t>(n));
    else if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return true;
    return n > 0 && !input.empty();
}

// Appends what there is to read; false at the end of the output or on an error.
bool readSome(int fd, std::string &target)
{
    char buffer[65536];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0)
        target.append(buffer, static_cast<std::size_t>(n));
    return n > 0 || (n < 0 && (errno == EINTR || errno == EAGAIN));
}

// Writes the input while it reads both outputs: a child that writes a lot before it has read
// all of its input would wait for us while we waited for it. Every end is closed on return.
// Milliseconds to the deadline for poll: -1 without one, 0 once it has passed.
int pollWait(std::optional<std::chrono::steady_clock::time_point> deadline)
{
    if (!deadline)
        return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
    return left.count() <= 0 ? 0 : static_cast<int>(std::min<long long>(left.count(), 60000));
}

void exchange(Pipe &in, Pipe &out, Pipe &err, std::string_view input, ProcessOutput &result, pid_t pid,
              std::chrono::milliseconds timeout)
{
    const SigpipeBlocked quiet; // only now: a spawned child would inherit the blocked signal
    if (input.empty())
        in.closeWrite();
    std::optional<std::chrono::steady_clock::time_point> deadline;
    if (timeout.count() > 0)
        deadline = std::chrono::steady_clock::now() + timeout;
    pollfd fds[3] = {{in.write(), POLLOUT, 0}, {out.read(), POLLIN, 0}, {err.read(), POLLIN, 0}};
    while (fds[0].fd >= 0 || fds[1].fd >= 0 || fds[2].fd >= 0) {
        const int ready = ::poll(fds, 3, pollWait(deadline));
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            break; // our ends close below: the child meets an end of file or EPIPE, not a hang
        }
        if (ready == 0 && deadline && std::chrono::steady_clock::now() >= *deadline) {
            ::kill(pid, SIGKILL);
            result.timedOut = true;
            break;
        }
        if (fds[0].revents != 0 && !writeSome(fds[0].fd, input)) {
            in.closeWrite();
            fds[0].fd = -1;
        }
        if (fds[1].revents != 0 && !readSome(fds[1].fd, result.out)) {
            out.closeRead();
            fds[1].fd = -1;
        }
        if (fds[2].revents != 0 && !readSome(fds[2].fd, result.err)) {
            err.closeRead();
            fds[2].fd = -1;
        }
    }
    in.closeWrite();
    out.closeRead();
    err.closeRead();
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
                                                     std::string_view input, std::chrono::milliseconds timeout)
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
    // Our end only: the child's end is another open of the pipe and stays blocking.
    ::fcntl(in.write(), F_SETFL, ::fcntl(in.write(), F_GETFL) | O_NONBLOCK);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, program.c_str(), &spawn.actions, nullptr, argv.data(), environ);
    if (spawned != 0)
        return std::unexpected(std::string(std::strerror(spawned)));
    in.closeRead();
    out.closeWrite();
    err.closeWrite();
    ProcessOutput result;
    exchange(in, out, err, input, result, pid, timeout);
    result.exitCode = waitExit(pid);
    return result;
}

} // namespace zuna::services
