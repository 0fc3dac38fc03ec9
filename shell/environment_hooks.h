// The main window's hooks for the system panel, the driver check and the start page's
// installers: the environment's rules on the window's labels, bars and buttons.
#pragma once

#include "platform/download.h"
#include "environment/process_runner.h"
#include "environment/system_probe.h"
#include "shell/main_window_hooks.h"

#include <memory>

namespace zuna {

// Whether the Windows-only parts apply: the installers of SQL Server Express, Management
// Studio and the client, and the panel's lines on Windows Installer, PowerShell and .NET.
#ifdef _WIN32
inline constexpr bool kWindowsPartsApply = true;
#else
inline constexpr bool kWindowsPartsApply = false;
#endif

// The reason shown beside the installers where they do not apply.
inline constexpr const char *kWindowsOnlyReason =
    "Instalace SQL serveru, Management Studia a klienta jsou jen pro Windows.";

// The platform parts the hooks use; the system's own when left empty.
struct EnvironmentParts {
    std::unique_ptr<SystemProbe> probe;
    std::unique_ptr<ProcessRunner> runner;
    std::unique_ptr<Downloader> downloader;
    bool windowsParts = kWindowsPartsApply;
};

// Fills the probe, driver-check and installer hooks; the other hooks stay as they are.
// Without the Windows-only parts the panel hides their lines, L_WinOS names the operating
// system and its version, and the installer buttons are shown disabled with the reason.
void addEnvironmentHooks(MainWindowHooks &hooks, EnvironmentParts parts = {});

} // namespace zuna
