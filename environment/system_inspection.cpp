// The system panel's probes: platform answers turned into label texts, colours and codes.
#include "environment/system_inspection.h"

#include "environment/windows_version.h"
#include "foundation/context.h"
#include "foundation/trace_log.h"

namespace zuna {

namespace {

// The entry and exit lines of one probe.
class Traced {
  public:
    Traced(Context &ctx, std::string name) : m_ctx(ctx), m_name(std::move(name)) { _log(m_ctx, "Z " + m_name, "9"); }
    ~Traced() { _log(m_ctx, "K " + m_name, "9"); }
    Traced(const Traced &) = delete;
    Traced &operator=(const Traced &) = delete;

  private:
    Context &m_ctx;
    std::string m_name;
};

// The library's entry and exit lines.
class LibraryTraced {
  public:
    LibraryTraced(Context &ctx, std::string name) : m_ctx(ctx), m_name(std::move(name))
    {
        _trace(m_ctx, "Z funkce VQ_Lib." + m_name, "9");
    }
    ~LibraryTraced() { _trace(m_ctx, "K funkce VQ_Lib." + m_name, "9"); }
    LibraryTraced(const LibraryTraced &) = delete;
    LibraryTraced &operator=(const LibraryTraced &) = delete;

  private:
    Context &m_ctx;
    std::string m_name;
};

const char *bitsText(bool is64)
{
    return is64 ? "64bit" : "32bit";
}

// The system folder with trailing NUL characters cut.
std::string withoutTrailingNuls(std::string folder)
{
    while (!folder.empty() && folder.back() == '\0')
        folder.pop_back();
    return folder;
}

} // namespace

bool msiVersionBelow45(const std::string &version)
{
    return version.substr(0, 3) < "4.5";
}

SystemInspection::SystemInspection(Context &ctx, SystemProbe &probe) : m_ctx(ctx), m_probe(probe) {}

bool SystemInspection::Je64Bit()
{
    Traced traced(m_ctx, "TFrm_srvMain.Je64Bit");
    const bool is64 = m_probe.processorIs64Bit();
    m_panel.L_64.text = bitsText(is64);
    Je64BitOS();
    return is64;
}

bool SystemInspection::Je64BitOS()
{
    Traced traced(m_ctx, "TFrm_srvMain.Je64BitOS");
    const Architecture arch = architecture();
    const bool is64 = arch == Architecture::X64 || arch == Architecture::Ia64 || arch == Architecture::Arm64;
    m_panel.L_OS.text = bitsText(is64);
    return is64;
}

std::string SystemInspection::MSIVer()
{
    Traced traced(m_ctx, "TFrm_srvMain.MSIVer");
    const std::string version = _versionFile(withoutTrailingNuls(m_probe.systemFolder()) + "\\MSIEXEC.exe");
    if (msiVersionBelow45(version))
        m_panel.L_MSI = {"MSI version " + version + " - Není instalována verze 4.5", LabelColour::Red};
    else
        m_panel.L_MSI = {"MSI version " + version + " - Je instalován", LabelColour::Black};
    return version;
}

std::uint8_t SystemInspection::vqGetWindowsVersion()
{
    LibraryTraced traced(m_ctx, "vqGetWindowsVersion");
    return shortWindowsCode(m_probe.osVersion());
}

void SystemInspection::showWindowsVersion()
{
    m_ctx.state.FWin8 = false;
    const std::uint8_t code = vqGetWindowsVersion();
    m_ctx.state.FWin8 = code == 19 || code == 20;
    const OsVersionFacts facts = m_probe.osVersion();
    m_panel.L_WinOS.text = windowsLabelText(code, extendedWindowsCode(), facts.minor, facts.servicePackMajor);
}

void SystemInspection::showComputerName()
{
    m_panel.L_NazevPocitace.text = m_probe.computerName();
}

bool SystemInspection::PowerShell()
{
    Traced traced(m_ctx, "TFrm_srvMain.PowerShell");
    if (m_ctx.state.FWin8) {
        m_panel.L_PowerShell = {};
        return true;
    }
    const bool present = RegKeyExists(kPowerShellKey);
    if (present)
        m_panel.L_PowerShell = {"Windows powerShell 1.0 - Je instalován", LabelColour::Black};
    else
        m_panel.L_PowerShell = {"Windows powerShell 1.0 - Není instalován", LabelColour::Red};
    return present;
}

bool SystemInspection::netframework351SP1()
{
    Traced traced(m_ctx, "TFrm_srvMain.netframework351SP1");
    if (m_ctx.state.FWin8) {
        m_panel.L_Framework.text.clear();
        m_panel.L_Framework1.text.clear();
        return true;
    }
    bool present = RegKeyExists(kNetFramework35Key);
    if (present)
        present = _GetValFromReg(kNetFramework35Key, "version").substr(0, 5) == "3.5.3"; // SP1 is 3.5.30729.x
    if (present) {
        m_panel.L_Framework = {".NetFramework 3.51 SP1 - Je instalován", LabelColour::Black};
        m_panel.L_Framework1.text.clear();
    }
    return present;
}

int SystemInspection::extendedWindowsCode()
{
    const OsVersionFacts facts = m_probe.osVersion();
    CurrentVersionValues values;
    const bool modern = facts.platformId == kPlatformNt && (facts.major > 6 || (facts.major == 6 && facts.minor >= 2));
    if (modern) {
        values.majorVersionNumber = m_probe.registryNumber(kCurrentVersionKey, "CurrentMajorVersionNumber");
        values.minorVersionNumber = m_probe.registryNumber(kCurrentVersionKey, "CurrentMinorVersionNumber");
        values.currentVersion = m_probe.registryString(kCurrentVersionKey, "CurrentVersion").value_or("");
        values.buildNumber = m_probe.registryString(kCurrentVersionKey, "CurrentBuildNumber").value_or("");
        values.releaseId = m_probe.registryString(kCurrentVersionKey, "ReleaseId").value_or("");
    }
    return zuna::extendedWindowsCode(facts, values);
}

unsigned SystemInspection::servicePackMajor()
{
    return m_probe.osVersion().servicePackMajor;
}

Architecture SystemInspection::architecture()
{
    return m_probe.osVersion().nativeArchitecture;
}

bool SystemInspection::RegKeyExists(const std::string &key)
{
    LibraryTraced traced(m_ctx, "RegKeyExists");
    return m_probe.registryKeyExists(key);
}

std::string SystemInspection::_GetValFromReg(const std::string &key, const std::string &valueName)
{
    LibraryTraced traced(m_ctx, "_GetValFromReg");
    const std::optional<std::string> value = m_probe.registryString(key, valueName);
    if (!value) {
        _logFile(m_ctx, "Chyba - nenalezen v registrech klic " + key + " položka " + valueName);
        return {};
    }
    if (!value->empty())
        return *value;
    return m_probe.registryString(key + "\\Client", "Version").value_or("");
}

std::string SystemInspection::_versionFile(const std::string &fileName)
{
    LibraryTraced traced(m_ctx, "_versionFile");
    return m_probe.fileVersion(fileName);
}

} // namespace zuna
