// What the database list and the reinstall launch call but do not own: the sign-in, the
// reinstall run, the reports, the users page and the window's controls. The window wires
// them; tests record them.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace zuna::launch {

struct LaunchHooks {
    // Sign-in (the login dialog, or its silent login in the automatic modes).
    std::function<bool()> prihlaseni;

    // The reinstall run. KontrolaInstalace: true when the launch must not go on.
    std::function<bool()> KontrolaInstalace;
    // True when the server passes the version check.
    std::function<bool()> KontrolaVerzeServeru;
    std::function<std::string(const std::string &database)> VratLevel;
    std::function<bool()> ObnovaDat;
    // Reinstalls FNazevDatabaze; false stops the batch.
    std::function<bool()> VlastniInstalace;
    std::function<void()> OdesliMail;

    // The connected-users page: loads it (Tab_UzivateleEnter).
    std::function<void()> Tab_UzivateleEnter;

    // The window.
    std::function<void(std::string_view control, bool visible)> showControl;
    std::function<void(std::string_view control, bool enabled)> enableControl;
    std::function<void()> listsChanged;                       // FSeznamDBZuna, the selection or dx_seznam changed
    std::function<void(const std::string &text)> setHlaseni;  // L_Hlaseni
    std::function<void(const std::string &name)> setDatabaze; // L_Databaze
    std::function<void()> showLog;                            // the log viewer
    std::function<void(const std::string &path)> openPath;    // the system's default action
    std::function<void()> closeMainWindow;
    // Closes the main window after the unattended message time when no one does.
    std::function<void(int seconds)> closeMainWindowAfter;
    std::function<std::string()> computerName;
};

} // namespace zuna::launch
