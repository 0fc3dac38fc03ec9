// The window program's start: settings path, application title, skin, main window and
// the message loop.
#pragma once

#include "shell/main_window_hooks.h"

#include <string>
#include <vector>

class QApplication;

namespace zuna {

class DbConnectionFactory;

// Runs the program until its main window closes; returns the application's exit code.
// arguments are the program's arguments after its name (see foundation/program_arguments.h).
int runSetupProgram(QApplication &app, DbConnectionFactory &connections, std::vector<std::string> arguments,
                    MainWindowHooks hooks = {});

} // namespace zuna
