// Starting other programs: a process with an optional wait, and shell execution with
// optional elevation.
#pragma once

#include <cstdint>
#include <string>

namespace zuna {

struct Context;

// What _ExecProgP reports of the process it created. Its handles are closed by the routine.
struct ProcessInformation {
    std::uint32_t processId = 0;
    std::uint32_t threadId = 0; // 0 on POSIX
    int exitCode = -1;          // the exit code when the routine waited for the end
};

// Flags of ExecuteFile.
inline constexpr int kExecuteHidden = 1;
inline constexpr int kExecuteWait = 2;
inline constexpr int kExecuteRunAs = 4;

// Starts a process and, with wait, waits for its end and then shows messageAfter (when not
// empty). The command line is the child's whole command line, program name first, as on
// Windows; program, when given, is only the image to run and must exist (else nothing
// happens). A process that cannot be created is reported in an error dialog on the UI
// thread. info receives the process's ids (zero when nothing was started).
void _ExecProgP(Context &ctx, const std::string &program, const std::string &commandLine,
                const std::string &messageAfter, const std::string &workingFolder, bool wait, ProcessInformation &info);
void _ExecProgP(Context &ctx, const std::string &program, const std::string &commandLine,
                const std::string &messageAfter, const std::string &workingFolder, bool wait);

// Starts file with parameters (split by the Windows rules) as the shell does. Flags:
// kExecuteHidden, kExecuteWait (returns the exit code), kExecuteRunAs (elevated when User
// Account Control is on). Returns -1 when the file cannot be started, else 0 or the exit code.
int ExecuteFile(Context &ctx, const std::string &file, const std::string &parameters, int flags);

// Whether User Account Control is on; always false on POSIX.
bool IsUACActive(Context &ctx);

} // namespace zuna
