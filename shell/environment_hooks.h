// The main window's hooks for the system panel, the driver check and the start page's
// installers: the environment's rules on the window's labels, bars and buttons.
#pragma once

#include "platform/download.h"
#include "environment/process_runner.h"
#include "environment/system_probe.h"
#include "shell/main_window_hooks.h"

#include <memory>

namespace zuna {

// The platform parts the hooks use; the system's own when left empty.
struct EnvironmentParts {
    std::unique_ptr<SystemProbe> probe;
    std::unique_ptr<ProcessRunner> runner;
    std::unique_ptr<Downloader> downloader;
};

// Fills the probe, driver-check and installer hooks; the other hooks stay as they are.
void addEnvironmentHooks(MainWindowHooks &hooks, EnvironmentParts parts = {});

} // namespace zuna
