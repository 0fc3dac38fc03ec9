// The system panel's probes: platform answers turned into label texts, colours and codes.
#include "environment/system_inspection.h"

#include "environment/windows_version.h"
#include "foundation/context.h"
#include "foundation/trace_scope.h"
#include "foundation/trace_log.h"

namespace zuna {

namespace {

// Turns the probe's raw answers into label texts and colours in m_panel and into the values that
// the installers decide by. Several methods do both at once, so a call made just for its answer
// also changes the panel. showWindowsVersion has to run first: it stores FWin8 in the shared
// context, and PowerShell and netframework351SP1 skip the registry when that flag is set. Registry
// and file queries go through the traced helpers at the end or straight to the probe.
const char *bitsText(bool is64)
{
    return is64 ? "64bit" : "32bit";
}

// The system folder with trailing NUL characters cut.
std::string withoutTrailingNuls(std::string folder)
{
    // A NUL left at the end would stand in the middle of the joined path and cut off
    // "\MSIEXEC.exe" wherever the path is read as a C string.
    while (!folder.empty() && folder.back() == '\0')
        folder.pop_back();
    return folder;
}

} // namespace

// Compares the first three characters as text, which relies on a major version of one digit:
// "4.0.6001" gives "4.0" and is below, "5.0.7601" is not. An empty version sorts before everything
// and so counts as below.
bool msiVersionBelow45(const std::string &version)
{
    return version.substr(0, 3) < "4.5";
}

SystemInspection::SystemInspection(Context &ctx, SystemProbe &probe) : m_ctx(ctx), m_probe(probe) {}

bool SystemInspection::Je64Bit()
{
    TraceScope trace(m_ctx, "TFrm_srvMain.Je64Bit");
    const bool is64 = m_probe.processorIs64Bit();
    m_panel.L_64.text = bitsText(is64);
    // Called only to fill L_OS; its answer is dropped because this method reports the processor,
    // which may be 64-bit under a 32-bit Windows.
    Je64BitOS();
    return is64;
}

bool SystemInspection::Je64BitOS()
{
    TraceScope trace(m_ctx, "TFrm_srvMain.Je64BitOS");
    const Architecture arch = architecture();
    // Every architecture outside these three counts as 32-bit, so a new 64-bit one has to be added
    // here or it would be given the 32-bit packages.
    const bool is64 = arch == Architecture::X64 || arch == Architecture::Ia64 || arch == Architecture::Arm64;
    m_panel.L_OS.text = bitsText(is64);
    return is64;
}

std::string SystemInspection::MSIVer()
{
    TraceScope trace(m_ctx, "TFrm_srvMain.MSIVer");
    // The version is taken from the program file itself, not from the registry. If it comes back
    // empty, the label turns red and checkMSIVersion starts the installation.
    const std::string version = _versionFile(withoutTrailingNuls(m_probe.systemFolder()) + "\\MSIEXEC.exe");
    if (msiVersionBelow45(version))
        m_panel.L_MSI = {"MSI version " + version + " - Není instalována verze 4.5", LabelColour::Red};
    else
        m_panel.L_MSI = {"MSI version " + version + " - Je instalován", LabelColour::Black};
    return version;
}

std::uint8_t SystemInspection::vqGetWindowsVersion()
{
    TraceScope trace(m_ctx, "vqGetWindowsVersion", TraceScope::Kind::Library);
    return shortWindowsCode(m_probe.osVersion());
}

void SystemInspection::showWindowsVersion()
{
    m_ctx.state.FWin8 = false;
    const std::uint8_t code = vqGetWindowsVersion();
    // Only codes 19 and 20 set the flag. From then on the checks for Windows Installer, .NET
    // Framework and PowerShell are treated as met without being made.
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
    TraceScope trace(m_ctx, "TFrm_srvMain.PowerShell");
    // The label is emptied, not left as it was, so no text from an earlier probe remains; the true
    // answer keeps installPowerShell from starting a package.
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
    TraceScope trace(m_ctx, "TFrm_srvMain.netframework351SP1");
    if (m_ctx.state.FWin8) {
        m_panel.L_Framework.text.clear();
        m_panel.L_Framework1.text.clear();
        return true;
    }
    bool present = RegKeyExists(kNetFramework35Key);
    // Five characters are enough to tell the service pack: "3.5.30729.01" is cut to "3.5.3" and
    // passes, while a version starting "3.5.2" fails. The empty string returned for a missing
    // value fails as well.
    if (present)
        present = _GetValFromReg(kNetFramework35Key, "version").substr(0, 5) == "3.5.3"; // SP1 is 3.5.30729.x
    // Only a positive answer writes to the labels. After a negative one they keep their earlier
    // texts, and the caller learns of it from the return value alone.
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
    // Where the registry is not consulted, values keeps its defaults and the code rests on the
    // facts alone. Missing strings are turned into empty ones here, while the two numbers are
    // passed on just as the probe returned them.
    if (readsRegistryVersion(facts)) {
        values.majorVersionNumber = m_probe.registryNumber(kCurrentVersionKey, "CurrentMajorVersionNumber");
        values.minorVersionNumber = m_probe.registryNumber(kCurrentVersionKey, "CurrentMinorVersionNumber");
        values.currentVersion = m_probe.registryString(kCurrentVersionKey, "CurrentVersion").value_or("");
        values.buildNumber = m_probe.registryString(kCurrentVersionKey, "CurrentBuildNumber").value_or("");
        values.releaseId = m_probe.registryString(kCurrentVersionKey, "ReleaseId").value_or("");
    }
    // The zuna:: prefix is needed: without it the name would find this member function, which
    // takes no arguments, and the call would not compile.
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
    TraceScope trace(m_ctx, "RegKeyExists", TraceScope::Kind::Library);
    return m_probe.registryKeyExists(key);
}

// Tells a missing value from an empty one. A missing value is logged and gives an empty string; an
// empty one leads to a second lookup below the key.
std::string SystemInspection::_GetValFromReg(const std::string &key, const std::string &valueName)
{
    TraceScope trace(m_ctx, "_GetValFromReg", TraceScope::Kind::Library);
    const std::optional<std::string> value = m_probe.registryString(key, valueName);
    if (!value) {
        _logFile(m_ctx, "Chyba - nenalezen v registrech klic " + key + " položka " + valueName);
        return {};
    }
    if (!value->empty())
        return *value;
    // For a key K whose value is present but empty, this reads "Version" under K\Client. If that
    // is missing too, the result is empty and no log line is written.
    return m_probe.registryString(key + "\\Client", "Version").value_or("");
}

std::string SystemInspection::_versionFile(const std::string &fileName)
{
    TraceScope trace(m_ctx, "_versionFile", TraceScope::Kind::Library);
    return m_probe.fileVersion(fileName);
}

} // namespace zuna
