// What the reinstall run reaches outside the engine: the safety backup, the service
// installation, the notice to a workstation, the browser, the end of the program and the
// start page's caption. The program sets them; tests put doubles in.
#pragma once

#include <functional>
#include <string>

namespace zuna {
struct Context;
}

namespace zuna::engine {

struct ReinstallHooks {
    // Backs the database FRei_databaze up before it is changed; false stops the batch.
    // Unset: no backup can be made, so nothing is reinstalled.
    std::function<bool(Context &)> BackupDatabaze;
    // Installs the product service of FRei_databaze.
    std::function<bool(Context &)> InstalujSluzbu;
    // Sends a text message to a workstation (the session notice).
    std::function<void(Context &, const std::string &hostname, const std::string &text)> send;
    // Opens a web address in the default browser.
    std::function<void(Context &, const std::string &url)> openUrl;
    // Asks the application to end (the install database cannot be connected).
    std::function<void(Context &)> terminate;
    // Refreshes the server information panel after a level change (dxListBoxClick).
    std::function<void(Context &)> refreshPanel;
    // The caption of the start page's version label, written at the start of a reinstall.
    std::string labelVerze;
};

} // namespace zuna::engine
