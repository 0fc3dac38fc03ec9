// What the main window runs but does not own: the system probes of its start and the
// handlers of the buttons whose work lives in the engine, environment and other parts.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace zuna {

class TFrm_srvMain;

using WindowHandler = std::function<void(TFrm_srvMain &)>;

struct MainWindowHooks {
    // Start-up probes. DriverCheck answers the error text when the database driver is missing.
    std::function<std::optional<std::string>(TFrm_srvMain &)> DriverCheck;
    WindowHandler Je64Bit;            // L_64 and L_OS
    WindowHandler MSIVer;             // L_MSI
    WindowHandler windowsVersion;     // FWin8 and L_WinOS
    WindowHandler computerName;       // L_NazevPocitace; the host name when not set
    WindowHandler PowerShell;         // L_PowerShell
    WindowHandler netframework351SP1; // L_Framework, L_Framework1
    WindowHandler platformParts;      // the start page's parts this platform lacks

    // Start page.
    WindowHandler B_InstalClick;
    WindowHandler B_IstalaceKlientaClick;
    WindowHandler B_SQLExpressClick;
    WindowHandler BMSInstallClick;
    WindowHandler B_ZalozNoveDemoClick;
    WindowHandler B_ZalozDemoClick;
    WindowHandler Button1Click;
    WindowHandler Tab_UvodEnter; // removes this program's own reinstall lock

    // Database list, options and reinstall. Start: the deferred start with its results
    // (the list step, then the reinstall step only when the list step succeeded).
    WindowHandler Start;
    WindowHandler B_UpravaClick;
    WindowHandler B_reinstalaceClick;
    WindowHandler B_JenTabulkyClick;
    WindowHandler B_InstalSluzbyClick;
    WindowHandler B_ZmenaLevelClick;
    WindowHandler dxListBoxClick;
    WindowHandler optionChanged; // Ch_backup, Ch_InstalSluzba or E_CestaSluzba edited

    // New-version page of the product-started modes.
    WindowHandler CreateTab_UvodzZuna;
    WindowHandler B_SeznamUzivateluClick;
    WindowHandler cxButton4Click;

    // Connected users page.
    WindowHandler B_ObnovitClick;
    WindowHandler BitBtn1Click;
    WindowHandler Button3Click;

    // Requirements page.
    WindowHandler Button4Click;
};

} // namespace zuna
