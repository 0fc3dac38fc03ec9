// The routines the reinstall launch runs: the reinstall run's and the reports'.
#pragma once

#include "shell/launch_window.h"

namespace zuna {

LaunchRunParts launchRunParts();

} // namespace zuna
