// How the installers start setup programs: an interface, so the rules are tested with a
// recording runner, and the system's runner over the process helpers.
#pragma once

#include <expected>
#include <optional>
#include <string>

namespace zuna {

struct Context;

struct ProcessCall {
    std::string program;     // empty: the command line names it
    std::string commandLine; // the whole command line, program name first
    std::string workingFolder;
};

class ProcessRunner {
  public:
    virtual ~ProcessRunner() = default;

    // As _ExecProgP with wait (its error dialog when the process cannot be created, on the
    // UI thread); the exit code, nothing when no process ran. Safe on a worker thread.
    virtual std::optional<int> runAndWait(Context &ctx, const ProcessCall &call) = 0;
    // Starts file with parameters as the shell does (default verb, shown normally) in the
    // working folder and processes window events until it ends. The exit code, or the
    // system's text when it could not be started. call.commandLine holds the parameters.
    virtual std::expected<int, std::string> shellRunPumping(Context &ctx, const ProcessCall &call) = 0;
};

class SystemProcessRunner final : public ProcessRunner {
  public:
    std::optional<int> runAndWait(Context &ctx, const ProcessCall &call) override;
    std::expected<int, std::string> shellRunPumping(Context &ctx, const ProcessCall &call) override;
};

} // namespace zuna
