// The options panel of the focused database (dxListBoxClick) and the option edits.
#pragma once

#include "engine/launch/launch_hooks.h"

#include <optional>
#include <string>

namespace zuna {
struct Context;
}

namespace zuna::launch {

// What the panel shows for the focused database.
struct DatabasePanel {
    std::string L_NazevDatabaze;
    std::string L_level;
    bool B_ZmenaLevelVisible = false; // "Změna na 120"
    bool Ch_backup = false;
    bool Ch_InstalSluzba = false;
    bool Ch_InstalSluzbaReadOnly = false;
    std::string E_CestaSluzba;
    bool E_CestaSluzbaEnabled = true;
    bool ch_JeInstalSluzba = false;
    std::string B_InstalSluzbyCaption; // "Odinstalovat službu" or "Instalace služby"
    bool B_InstalSluzbyEnabled = true;
    std::string L_serverSluzby;
};

// Nothing unless the server's major version is above 8 and a row has the focus. Creates
// the service folder on this computer only when it is this computer's: the default folder,
// or an absolute folder of a service that runs here; never a folder another computer's
// heartbeat names. FJeVyber is true while it runs.
std::optional<DatabasePanel> dxListBoxClick(Context &ctx, const LaunchHooks &hooks);

// An option edit of the panel, written back into the focused record unless FJeVyber.
void optionChanged(Context &ctx, bool Archivace, bool InstalSluzba, const std::string &CestaSluzba);

} // namespace zuna::launch
