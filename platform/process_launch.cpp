// _ExecProgP, ExecuteFile and IsUACActive over the platform's child processes.
#include "platform/process_launch.h"

#include "platform/child_process.h"
#include "foundation/utf8_path.h"
#include "foundation/context.h"
#include "foundation/secret_mask.h"
#include "foundation/trace_log.h"

#include <filesystem>

namespace zuna {

namespace {

// FileExists: a file, not a folder.
bool programExists(const std::string &program)
{
    std::error_code ec;
    const auto status = std::filesystem::status(utf8Path(program), ec);
    return !ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

// Shows a message with an OK button on the UI thread, also when called from a worker.
void showOnUiThread(Context &ctx, const std::string &text, MsgDlgType type)
{
    MessageRequest request;
    request.text = maskSecrets(text, ctx.state.FPassword);
    request.type = type;
    onUiThread(ctx, [&] { ctx.ui.showMessage(request); });
}

void reportCreateFailure(Context &ctx, const std::string &program, const std::string &commandLine,
                         const SystemError &error)
{
    const std::string head = "Nelze vytvořit proces (" + program + " " + commandLine + ") -  Error code ";
    // The dialog may be the only sign in an unattended run: keep it in the log too, on one line.
    _logFile(ctx, head + " " + error.text);
    showOnUiThread(ctx, head + "\r\n" + error.text, MsgDlgType::Error);
}

void execProg(Context &ctx, const std::string &program, const std::string &commandLine, const std::string &messageAfter,
              const std::string &workingFolder, bool wait, ProcessInformation &info)
{
    info = {};
    if (!program.empty() && !programExists(program))
        return;
    auto child = createProcess(program, commandLine, workingFolder);
    if (!child) {
        reportCreateFailure(ctx, program, commandLine, child.error());
        return;
    }
    info.processId = child->processId();
    info.threadId = child->threadId();
    if (!wait)
        return;
    info.exitCode = child->waitForExit();
    if (!messageAfter.empty())
        showOnUiThread(ctx, messageAfter, MsgDlgType::Information);
}

} // namespace

void _ExecProgP(Context &ctx, const std::string &program, const std::string &commandLine,
                const std::string &messageAfter, const std::string &workingFolder, bool wait, ProcessInformation &info)
{
    _trace(ctx, "Z procedury VQ_Lib._ExecProgP", "9");
    execProg(ctx, program, commandLine, messageAfter, workingFolder, wait, info);
    _trace(ctx, "K procedury VQ_Lib._ExecProgP", "9");
}

void _ExecProgP(Context &ctx, const std::string &program, const std::string &commandLine,
                const std::string &messageAfter, const std::string &workingFolder, bool wait)
{
    ProcessInformation ignored;
    _ExecProgP(ctx, program, commandLine, messageAfter, workingFolder, wait, ignored);
}

int ExecuteFile(Context &ctx, const std::string &file, const std::string &parameters, int flags)
{
    _trace(ctx, "Z funkce VQ_Lib.ExecuteFile", "9");
    const bool elevated = (flags & kExecuteRunAs) != 0 && IsUACActive(ctx);
    auto child = shellExecute(file, parameters, elevated, (flags & kExecuteHidden) != 0);
    int result = 0;
    if (!child) { // the caller only sees -1; the reason goes to the log (parameters may hold a password)
        _logFile(ctx, "Nelze spustit soubor " + file + " - " + child.error().text);
        result = -1;
    } else if ((flags & kExecuteWait) != 0 && child->valid()) {
        // The end itself is waited for, not an exit code other than 259: a tool that exits
        // with 259 must not hold the program forever.
        result = child->waitForExit();
    }
    _trace(ctx, "K funkce VQ_Lib.ExecuteFile", "9");
    return result;
}

bool IsUACActive(Context &ctx)
{
    _trace(ctx, "Z funkce VQ_Lib.IsUACActive", "9");
    const bool active = userAccountControlEnabled();
    _trace(ctx, "K funkce VQ_Lib.IsUACActive", "9");
    return active;
}

} // namespace zuna
