// The start page's "Založení…" buttons: a new database from the template, through the
// window's sign-in, name dialog and download window.
#pragma once

#include "platform/download.h"
#include "shell/main_window_hooks.h"

namespace zuna {

// The handlers that no control of the window is bound to: the "zIvuz_Demo_zem" template
// without and with the name question, and the reinstall button's handler.
struct UnboundTemplateHandlers {
    WindowHandler BitBtn5Click;
    WindowHandler BitBtn7Click;
    WindowHandler B_INSTAL1Click;
};

// Sets B_ZalozNoveDemoClick and B_ZalozDemoClick. While one creation runs (its download
// processes the window's events), another click of either starts nothing.
UnboundTemplateHandlers addDatabaseTemplateHooks(MainWindowHooks &hooks, DownloadLimits limits = {});

} // namespace zuna
