// The five actions of the service installer tool.
#pragma once

#include "foundation/context.h"
#include "platform/zip_memory.h"
#include "service_installer/module_staging.h"
#include "service_installer/console_ui.h"
#include "service_installer/tool_arguments.h"
#include "services/service_control.h"

#include <memory>
#include <string>

namespace zuna::installer {

class ToolActions {
  public:
    ToolActions(Context &ctx, services::ServiceHost &host, ConsoleUi &console, ToolRun &run,
                const ZipLimits &limits);

    // Each returns whether the action reached its aim; an error that ends the action
    // leaves as ToolFailure.
    bool install();   // "/I"
    bool restart();   // "/R"
    bool uninstall(); // "/U"
    bool stop();      // "/K"
    bool start();     // "/S"

  private:
    // Files and configuration into the folder of the service program path: staged, then
    // swapped in with the configuration file, or the folder as it was (ToolFailure). The
    // swap is returned unkept: the caller keeps it once the service runs.
    std::unique_ptr<ModuleStaging> writeServiceFiles(class ToolDatabase &db);
    // Writes what a rollback could not put back.
    void writeRollbackProblems(const ModuleStaging &staging);
    // The manager's reason of a failed start or stop as its own line.
    void writeReason(const std::string &reason);
    // Starts the service stopped for the update again after a failed update.
    void restartOld();
    // Starts the service with its new files; says why when it does not run.
    bool startNew();
    // Stops the updated service, puts its old files back and starts it again.
    void swapBack(ModuleStaging &staging);

    Context &m_ctx;
    services::ServiceHost &m_host;
    ConsoleUi &m_console;
    ToolRun &m_run;
    ZipLimits m_limits;
    std::string m_installedPath;
};

// The program path a registered service reports, without the quotes of its registration.
std::string unquotedProgramPath(const std::string &registered);
// The program path as it is registered: quoted on Windows, so a path with blanks cannot
// start another program.
std::string registeredProgramPath(const std::string &path);

} // namespace zuna::installer
