// send through the message command, with the host checked and the wait bounded.
#include "users/message_send.h"

#include "platform/child_process.h"
#include "foundation/context.h"
#include "foundation/ini_file.h"
#include "foundation/secret_mask.h"
#include "foundation/trace_log.h"
#include "foundation/command_setting.h"

#include <algorithm>
#include <thread>

namespace zuna::users {

namespace {

// Sends a text by running a configured external command as a child process. The setting is split
// into words, the computer and the text are appended as further arguments, and the resulting line
// is started only after the host name passes its check. The calling thread then polls for the
// child's end at this interval until a deadline. Failures along the way are logged or shown and
// end in false.
constexpr std::chrono::milliseconds kPollInterval{10};

#ifdef _WIN32
constexpr const char *kDefaultMessageCommand = "net send";
#else
constexpr const char *kDefaultMessageCommand = "";
#endif

bool hostCharacter(char c)
{
    // Plain ASCII ranges keep the result independent of the locale; accented letters and blanks
    // are refused.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
}

// _ExecProgP's report of a process that could not be created.
void reportCreateFailure(Context &ctx, const std::string &commandLine, const SystemError &error)
{
    const std::string head = "Nelze vytvořit proces ( " + commandLine + ") -  Error code ";
    _logFile(ctx, head + " " + error.text);
    MessageRequest request;
    request.text = maskSecrets(head + "\r\n" + error.text, ctx.state.FPassword);
    request.type = MsgDlgType::Error;
    // The lambda refers to the local request, so it must run before this function returns.
    onUiThread(ctx, [&] { ctx.ui.showMessage(request); });
}

// Waits for the child's end at most limit; the child is left to end by itself after it.
bool waitBounded(ChildProcess &child, std::chrono::milliseconds limit)
{
    // The steady clock keeps the limit unaffected by changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The exit is tested before the deadline, so a child that has already ended counts as ended
    // even with a limit of zero.
    while (!child.exitCode()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(kPollInterval);
    }
    return true;
}

} // namespace

std::expected<std::vector<std::string>, std::string> messageCommand(const Context &ctx)
{
    std::string setting = readLocalSetting(ctx, "USERS", "MessageCommand", ValueForm::AsWritten);
    if (setting.empty())
        setting = kDefaultMessageCommand;
    return splitCommandSetting(setting);
}

bool acceptableHost(const std::string &host)
{
    // The empty test comes first because front() needs at least one character. A leading '-' could
    // be taken by the command as an option.
    if (host.empty() || host.size() > 255 || host.front() == '-' || host.front() == '/')
        return false;
    return std::all_of(host.begin(), host.end(), hostCharacter);
}

std::expected<std::string, std::string> sendCommandLine(const std::vector<std::string> &command,
                                                        const std::string &Komu, const std::string &Co)
{
    // Works on a copy, so the caller's words stay unchanged. The words net and send with PC01 and
    // a text give four arguments, the text staying one even with blanks in it.
    std::vector<std::string> arguments = command;
    arguments.push_back(Komu);
    arguments.push_back(Co);
    return commandLineOf(arguments);
}

bool send(Context &ctx, const std::string &Komu, const std::string &Co, std::chrono::milliseconds waitLimit)
{
    _log(ctx, "Z TFrm_srvMain.send Komu: " + Komu + " Co " + Co, "9");
    bool ended = false;
    const auto command = messageCommand(ctx);
    // A failed split hands its reason on here, so one branch below reports both kinds of error.
    const auto commandLine = command ? sendCommandLine(*command, Komu, Co) : std::unexpected(command.error());
    // Must be tested before the line is used: without command words, Komu would stand first and be
    // taken as the program.
    if (command && command->empty()) {
        _log(ctx, "Zpráva se neposílá: není nastaven příkaz [USERS] MessageCommand", "0");
    } else if (!commandLine) {
        _log(ctx, "Zpráva se neposílá: příkaz [USERS] MessageCommand nelze použít (" + commandLine.error() + ")", "0");
    } else if (!acceptableHost(Komu)) {
        _log(ctx, "Zpráva se neposílá: neplatný název počítače \"" + Komu + "\"", "0");
    } else {
        auto child = createProcess({}, *commandLine, {});
        if (!child) {
            reportCreateFailure(ctx, *commandLine, child.error());
        } else {
            // True means only that the command ended in time; its exit code is not examined.
            ended = waitBounded(*child, waitLimit);
            if (!ended)
                _log(ctx, "Příkaz zprávy neskončil včas, pokračuje se bez něj: " + *commandLine, "0");
        }
    }
    _log(ctx, "K TFrm_srvMain.send", "9");
    return ended;
}

} // namespace zuna::users
