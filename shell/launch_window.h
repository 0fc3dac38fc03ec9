// The main window's hooks of the database list, the reinstall launch and the connected
// users page: the Qt-free routines of engine/launch and users/ shown on the window.
#pragma once

#include "shell/main_window_hooks.h"

#include <functional>
#include <string>

namespace zuna {

struct Context;

// The reinstall run's routines, as the run gives them; an empty one stops the launch
// where it is needed (the log says so).
struct LaunchRunParts {
    std::function<bool(Context &)> KontrolaInstalace;
    std::function<bool(Context &)> KontrolaVerzeServeru;
    std::function<std::string(Context &, const std::string &)> VratLevel;
    std::function<bool(Context &)> ObnovaDat;
    std::function<bool(Context &)> VlastniInstalace;
    std::function<void(Context &)> OdesliMail;
    // The start page's lock release and the panel's level button (refresh: the panel).
    std::function<void(Context &)> ZruseniMrize;
    std::function<void(Context &, const std::string &database, const std::string &level,
                       const std::function<void()> &refresh)>
        ZmenaLevel;
};

// Fills the list, launch and users-page hooks (and Start, Tab_UvodEnter, B_ZmenaLevelClick,
// "Jen tabulky" and the hidden report button); the others stay as they are.
void addLaunchHooks(MainWindowHooks &hooks, LaunchRunParts run = {});

} // namespace zuna
