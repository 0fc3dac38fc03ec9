// The tool's run. Exit code 0 only when the action reached its aim, so the setup program
// learns the outcome.
#include "service_installer/tool_run.h"

#include "foundation/build_stamp.h"
#include "foundation/context.h"
#include "service_installer/console_ui.h"
#include "service_installer/install_values.h"
#include "service_installer/tool_actions.h"
#include "service_installer/tool_failure.h"
#include "services/service_handover.h"
#include "services/service_settings.h"

#include <filesystem>
#include <new>

namespace zuna::installer {

namespace {

// Takes the tool from its arguments to an exit code. The build stamp and the protocol question are
// dealt with first, then the arguments are read and checked, and only then are the context,
// service manager and host built for a single action. Exceptions thrown while the action runs end
// as one console line and the failure code.
int showHelp(std::ostream &out, ToolEnvironment &env, const std::string &switchArg)
{
    if (env.helpWindow)
        env.helpWindow(helpText());
    else
        ConsoleUi(out, {}).writeLine(helpText());
    // Only an explicit "/h" counts as success. "/I" without a server shows the same help but
    // returns 2.
    return switchArg == "/h" ? kExitSuccess : kExitUsage;
}

bool runAction(ToolActions &actions, const std::string &switchArg)
{
    if (switchArg == "/I")
        return actions.install();
    if (switchArg == "/R")
        return actions.restart();
    if (switchArg == "/U")
        return actions.uninstall();
    if (switchArg == "/K")
        return actions.stop();
    // What remains is "/S": runnable() lets only the five known switches through.
    return actions.start();
}

// A known switch with the arguments its action needs: "/I" all but the password (which may
// be empty), the others the database. An empty folder would put the service at the root.
bool runnable(const ToolRun &run)
{
    if (run.switchArg == "/I")
        return !run.database.empty() && !run.server.empty() && !run.user.empty() && !run.folder.empty();
    const bool known = run.switchArg == "/R" || run.switchArg == "/U" || run.switchArg == "/K" || run.switchArg == "/S";
    return known && !run.database.empty();
}

} // namespace

int runServiceInstaller(const std::vector<std::string> &arguments, std::istream &in, std::ostream &out,
                        ToolEnvironment &env)
{
    if (const std::string_view stamp = buildStamp(); !stamp.empty())
        out << stamp << '\n';
    // Answered before readToolArguments, which may wait for a password on standard input.
    if (!arguments.empty() && arguments.front() == services::kToolProtocolSwitch) {
        // The window program asks before it hands the password over on standard input.
        out << services::kToolProtocolAnswer << '\n';
        return kExitSuccess;
    }
    ToolRun run = readToolArguments(arguments, in);
    if (!runnable(run))
        return showHelp(out, env, run.switchArg);

    ConsoleUi console(out, run.password);
    if (run.switchArg == "/I") {
        // An empty refusal means the values are accepted. A refused one ends the run here, before
        // a database connection or the service is touched, with the usage code but without the
        // help text.
        if (const std::string refusal = refusedInstallValue(run); !refusal.empty()) {
            console.writeLine(refusal);
            return kExitUsage;
        }
    }
    Context ctx(console, env.connections, env.clock);
    ctx.state.FTemp = env.programFolder;
    ctx.state.FPassword = run.password;
    // The path has to be in the context before serviceSettings() receives it on the next step.
    if (!env.programFolder.empty())
        ctx.state.localSettingsPath = (std::filesystem::path(env.programFolder) / "setupzuna.local.ini").string();
    const services::ServiceSettings settings = services::serviceSettings(ctx);
    // Declared outside the if so that a manager made here outlives the host and the actions, which
    // use it by reference. A manager supplied by the environment stays owned by the caller.
    std::unique_ptr<services::ServiceManager> platformManager;
    if (!env.manager)
        platformManager = services::makeServiceManager(settings);
    services::ServiceManager &manager = env.manager ? *env.manager : *platformManager;
    services::ServiceHost host{ctx, manager, false, settings.waitCap};
    try {
        // Constructed inside the try because the constructor already asks the host for the
        // installed path, and an error there needs the same handling.
        ToolActions actions(ctx, host, console, run, settings.moduleLimits);
        return runAction(actions, run.switchArg) ? kExitSuccess : kExitFailure;
    } catch (const ToolFailure &failure) {
        // The order of the handlers matters: ToolFailure and bad_alloc both derive from
        // std::exception, so the general handler placed first would take them and their own type
        // names would be lost.
        console.writeLine(failure.typeName() + ": " + failure.what());
    } catch (const std::bad_alloc &) {
        console.writeLine("EOutOfMemory: Nedostatek paměti");
    } catch (const std::exception &error) {
        console.writeLine(std::string("Exception: ") + error.what());
    } catch (...) {
        console.writeLine("Exception: neznámá chyba");
    }
    // Reached only after a caught exception; an action that merely returned false has already left
    // with the same code.
    return kExitFailure;
}

} // namespace zuna::installer
