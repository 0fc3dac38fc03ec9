// The system's process runner over _ExecProgP and shell execution.
#include "environment/process_runner.h"

#include "platform/child_process.h"
#include "platform/process_launch.h"
#include "foundation/context.h"

#include <chrono>
#include <thread>

namespace zuna {

// Offers two ways to wait for a program: runAndWait blocks its thread until the process ends,
// while shellRunPumping polls the child and processes window events in between, so it belongs on
// the UI thread. No state is kept between calls.
std::optional<int> SystemProcessRunner::runAndWait(Context &ctx, const ProcessCall &call)
{
    ProcessInformation info;
    _ExecProgP(ctx, call.program, call.commandLine, "", call.workingFolder, true, info);
    // Process id 0 means that nothing was started; without this test the unset exit code would
    // pass for a real result.
    if (info.processId == 0)
        return std::nullopt;
    return info.exitCode;
}

std::expected<int, std::string> SystemProcessRunner::shellRunPumping(Context &ctx, const ProcessCall &call)
{
    auto child = shellExecute(call.program, call.commandLine, false, false, call.workingFolder);
    if (!child)
        return std::unexpected(child.error().text);
    if (!child->valid())
        return 0; // handed to a running instance: nothing to wait for
    for (;;) {
        ctx.ui.processEvents();
        if (const std::optional<int> code = child->exitCode())
            return *code;
        // The pause keeps the polling from occupying a processor core, yet is short enough for the
        // window to respond.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace zuna
