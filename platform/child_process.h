// Starting child processes and reading their end: the platform layer under the process helpers.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace zuna {

// A failure of the system, with its own code and text.
struct SystemError {
    int code = 0;
    std::string text;
};

// A started child. Unless it was waited for, it is released when this object goes:
// the handle is closed (Windows) or the child is reaped in the background (POSIX).
class ChildProcess {
  public:
    ChildProcess() = default;
    ChildProcess(std::intptr_t native, std::uint32_t processId, std::uint32_t threadId);
    ChildProcess(ChildProcess &&other) noexcept;
    ChildProcess &operator=(ChildProcess &&other) noexcept;
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;
    ~ChildProcess();

    bool valid() const { return m_native != kNone; }
    std::uint32_t processId() const { return m_processId; }
    std::uint32_t threadId() const { return m_threadId; }

    // The exit code once the process has ended (-1 when it cannot be read); nothing while it
    // runs. The end is asked of the process itself, so a real exit code 259 (STILL_ACTIVE)
    // is an end too.
    std::optional<int> exitCode();
    // Waits without limit for the end; returns the exit code (-1 when it cannot be read).
    int waitForExit();

  private:
    static constexpr std::intptr_t kNone = -1;
    // Closes the handle, or leaves a child that still runs to a background reaper.
    void release();
    // Records the end once it has been read.
    int ended(int exitCode);

    std::intptr_t m_native = kNone; // process handle (Windows) or pid (POSIX)
    std::uint32_t m_processId = 0;
    std::uint32_t m_threadId = 0;
    bool m_ended = false;
    int m_exitCode = -1;
};

// Creates a process the way CreateProcess does: program is the image to run (empty: the
// first token of the command line names it); the command line is the child's whole
// command line, program name first; no inherited handles, a new console, the working
// folder when not empty.
std::expected<ChildProcess, SystemError> createProcess(const std::string &program, const std::string &commandLine,
                                                       const std::string &workingFolder);

// Starts a file the way the shell does, with its parameters (Windows quoting rules), with
// the verb "runas" when elevated, hidden or shown normally, in the working folder when not
// empty.
std::expected<ChildProcess, SystemError> shellExecute(const std::string &file, const std::string &parameters,
                                                      bool elevated, bool hidden,
                                                      const std::string &workingFolder = {});

// The system's text for one of its error codes.
std::string systemErrorText(int code);

// Whether User Account Control is switched on (never on POSIX).
bool userAccountControlEnabled();

} // namespace zuna
