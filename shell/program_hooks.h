// The main window's handlers as the program runs with them: every part's hooks together.
#pragma once

#include "shell/main_window_hooks.h"

namespace zuna {

MainWindowHooks programHooks();

} // namespace zuna
