// The group "Služba" of the main window and its button: per database, whether and where
// the service is installed, and the hand-over to the service installer tool.
#pragma once

#include "shell/main_window_hooks.h"

namespace zuna {

class TFrm_srvMain;

// Installs or removes the service of the database selected in dxListBox.
void B_InstalSluzbyClick(TFrm_srvMain &window);
// The check box "Instalace " and the folder edit write into the selected record, unless the
// window is filling them from it (FJeVyber).
void Ch_InstalSluzbaPropertiesEditValueChanged(TFrm_srvMain &window);
void E_CestaSluzbaPropertiesEditValueChanged(TFrm_srvMain &window);

// Puts the handlers into the hooks; an optionChanged handler already there still runs first.
void addServiceGroupHooks(MainWindowHooks &hooks);

} // namespace zuna
