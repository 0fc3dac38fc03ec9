// The window program's start: settings path, application title, skin, main window and
// the message loop.
#pragma once

#include "shell/main_window_hooks.h"

class QApplication;

namespace zuna {

class DbConnectionFactory;

// Runs the program until its main window closes; returns the application's exit code.
int runSetupProgram(QApplication &app, DbConnectionFactory &connections, MainWindowHooks hooks = {});

} // namespace zuna
