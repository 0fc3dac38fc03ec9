// Starting and stopping the local test servers.
#include "tests/support/local_servers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

// Gives tests real endpoints on the loopback address. ScriptServer spawns Python with its standard
// output on a pipe, takes the port from the first line printed and ends the child with SIGTERM,
// then SIGKILL if needed. SilentListener and closedPort bind to port 0, so the system picks a free
// port, and read the number back with getsockname. Failed starts do not throw: the port stays 0,
// which tests have to check.
extern char **environ;

namespace zuna::test {

namespace {

constexpr char kPython[] = "/usr/bin/python3";
constexpr int kStartMillis = 20000;
// The time a child has to exit after SIGTERM before SIGKILL follows.
constexpr int kStopMillis = 5000;

// The first line the child prints, read within the start limit.
std::string firstLine(int fd)
{
    std::string line;
    // One deadline covers the whole line, so a child that prints a few bytes at a time cannot
    // extend the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartMillis);
    while (line.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return {};
        char buffer[64];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        // End of file means the child closed its output or exited before finishing a line; the
        // empty result then reads as port 0.
        if (n <= 0)
            return {};
        line.append(buffer, static_cast<std::size_t>(n));
    }
    return line.substr(0, line.find('\n'));
}

bool reaped(pid_t pid, int millis)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(millis);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // waitpid gives 0 while the child runs, its pid once it is reaped and -1 when there is no
        // such child; the last two both mean there is nothing left to wait for.
        if (waitpid(pid, &status, WNOHANG) != 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

sockaddr_in loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

int boundPort(int fd)
{
    // Zeroed first, so the result is port 0 if getsockname fails.
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    return ntohs(address.sin_port);
}

} // namespace

ScriptServer::ScriptServer(const std::string &folder, const std::string &script,
                           const std::vector<std::string> &arguments)
{
    int out[2];
    // Close-on-exec keeps both pipe ends out of other programs started meanwhile; the duplicate
    // made for the child's standard output does not carry the flag.
    if (pipe2(out, O_CLOEXEC) != 0)
        return;
    std::vector<std::string> args{kPython, folder + "/" + script};
    args.insert(args.end(), arguments.begin(), arguments.end());
    // argv points into the strings of args, so args must not change from here until the spawn.
    std::vector<char *> argv;
    for (std::string &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const int spawned = posix_spawn(&m_pid, kPython, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held the write end open, read would never report end of file, and a child
    // that died early would cost the full start limit.
    close(out[1]);
    if (spawned != 0) {
        m_pid = -1;
        close(out[0]);
        return;
    }
    m_port = std::atoi(firstLine(out[0]).c_str());
    // Nobody reads the script's output after the port line, so a script should print nothing more
    // to standard output.
    close(out[0]);
    if (m_port == 0)
        stop();
}

ScriptServer::~ScriptServer()
{
    stop();
}

void ScriptServer::stop()
{
    // Makes a second call harmless, and keeps kill away from 0 and -1, which address whole groups
    // of processes.
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    if (!reaped(m_pid, kStopMillis)) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    m_pid = -1;
}

SilentListener::SilentListener()
{
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopback(0);
    // After a failure here the port stays 0, and the destructor still closes the socket if there
    // is one. On success the system completes connections by itself, so a client connects but gets
    // no reply.
    if (m_fd < 0 || bind(m_fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
        listen(m_fd, 8) != 0)
        return;
    m_port = boundPort(m_fd);
}

SilentListener::~SilentListener()
{
    if (m_fd >= 0)
        close(m_fd);
}

int closedPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopback(0);
    if (fd < 0)
        return 1;
    // The socket is bound but never listens, and is closed before the port is returned, so a
    // connection attempt is refused.
    bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    const int port = boundPort(fd);
    close(fd);
    return port;
}

} // namespace zuna::test
