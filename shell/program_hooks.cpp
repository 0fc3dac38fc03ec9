// The main window's handlers as the program runs with them.
#include "shell/program_hooks.h"

#include "shell/database_template_hooks.h"
#include "shell/environment_hooks.h"
#include "shell/launch_run_parts.h"
#include "shell/launch_window.h"
#include "shell/service_group.h"

namespace zuna {

MainWindowHooks programHooks()
{
    MainWindowHooks hooks;
    addEnvironmentHooks(hooks);
    addDatabaseTemplateHooks(hooks);
    addServiceGroupHooks(hooks);
    addLaunchHooks(hooks, launchRunParts());
    return hooks;
}

} // namespace zuna
