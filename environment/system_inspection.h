// The probes of the main window's system panel: what the machine offers for a SQL Server
// Express installation, as label texts and colours, and the facts the installers ask.
#pragma once

#include "environment/system_probe.h"

#include <cstdint>
#include <string>

namespace zuna {

struct Context;

enum class LabelColour { Black, Red };

struct PanelLabel {
    std::string text;
    LabelColour colour = LabelColour::Black;
};

// The filled labels of Panel_OS, with their designed texts.
struct OsPanel {
    PanelLabel L_NazevPocitace;
    PanelLabel L_64;
    PanelLabel L_OS;
    PanelLabel L_WinOS;
    PanelLabel L_MSI;
    PanelLabel L_PowerShell;
    PanelLabel L_Framework{"Není nainstalován .Netframework v3.51 SP1.", LabelColour::Red};
    PanelLabel L_Framework1{"Při instalaci SQL serveru se .NetFramework nainstaluje", LabelColour::Red};
};

// The registry keys the probes look at.
inline constexpr const char *kPowerShellKey = "SOFTWARE\\Microsoft\\PowerShell\\1";
inline constexpr const char *kNetFramework35Key = "SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v3.5";

// True when the Windows Installer version is below 4.5: its first three characters compared
// as text, by code unit.
bool msiVersionBelow45(const std::string &version);

class SystemInspection {
  public:
    SystemInspection(Context &ctx, SystemProbe &probe);

    bool Je64Bit();   // L_64
    bool Je64BitOS(); // L_OS
    std::string MSIVer(); // L_MSI
    std::uint8_t vqGetWindowsVersion();
    // Start-up: FWin8 from the short code, then L_WinOS.
    void showWindowsVersion();
    void showComputerName(); // L_NazevPocitace
    bool PowerShell();         // L_PowerShell
    bool netframework351SP1(); // L_Framework, L_Framework1

    // The extended code with its service-pack number, and the processor architecture.
    int extendedWindowsCode();
    unsigned servicePackMajor();
    Architecture architecture();

    bool RegKeyExists(const std::string &key);
    std::string _GetValFromReg(const std::string &key, const std::string &valueName);
    std::string _versionFile(const std::string &fileName);

    const OsPanel &panel() const { return m_panel; }
    SystemProbe &probe() { return m_probe; }

  private:
    Context &m_ctx;
    SystemProbe &m_probe;
    OsPanel m_panel;
};

} // namespace zuna
