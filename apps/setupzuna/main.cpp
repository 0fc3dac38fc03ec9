// setupzuna: the window program's entry.
#include "database/odbc/odbc_connection.h"
#include "foundation/program_arguments.h"
#include "shell/database_template_hooks.h"
#include "shell/environment_hooks.h"
#include "shell/launch_run_parts.h"
#include "shell/program_start.h"
#include "shell/service_group.h"

#include <QApplication>

#include <clocale>
#include <csignal>

int main(int argc, char *argv[])
{
#ifdef SIGXFSZ
    // A file-size limit fails the log's write (EFBIG), which the log handles; the signal
    // would end the run half-done.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    // Taken before Qt sees them: Qt removes the arguments it recognises as its own.
    std::vector<std::string> arguments = zuna::programArguments(argc, argv);
    QApplication app(argc, argv);
#ifdef _WIN32
    // The log's memory figure uses the user's decimal separator; Qt sets the locale on Unix only.
    std::setlocale(LC_NUMERIC, "");
#endif
    zuna::OdbcConnectionFactory connections;
    zuna::MainWindowHooks hooks;
    zuna::addEnvironmentHooks(hooks);
    zuna::addDatabaseTemplateHooks(hooks);
    zuna::addServiceGroupHooks(hooks);
    zuna::addLaunchHooks(hooks, zuna::launchRunParts());
    return zuna::runSetupProgram(app, connections, std::move(arguments), std::move(hooks));
}
