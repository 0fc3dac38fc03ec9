// Local servers for tests on 127.0.0.1: a Python script server started for one test and always
// stopped with it, a listener that never answers, and a port where nothing listens.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace zuna::test {

// Starts /usr/bin/python3 with folder/script and its arguments and waits (at most 20 s) for
// the port it prints once it listens. The destructor ends it and reaps it.
class ScriptServer {
  public:
    ScriptServer(const std::string &folder, const std::string &script, const std::vector<std::string> &arguments);
    ~ScriptServer();
    ScriptServer(const ScriptServer &) = delete;
    ScriptServer &operator=(const ScriptServer &) = delete;

    // 0 when the server did not start.
    int port() const { return m_port; }

  private:
    void stop();

    pid_t m_pid = -1;
    int m_port = 0;
};

// A listening socket on 127.0.0.1 that never answers (connections wait in its backlog).
class SilentListener {
  public:
    SilentListener();
    ~SilentListener();
    SilentListener(const SilentListener &) = delete;
    SilentListener &operator=(const SilentListener &) = delete;
    int port() const { return m_port; }

  private:
    int m_fd = -1;
    int m_port = 0;
};

// A port on 127.0.0.1 where nothing listens.
int closedPort();

} // namespace zuna::test
