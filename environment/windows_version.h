// The Windows version codes and names the inspection shows and the installers decide by.
#pragma once

#include "environment/system_probe.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zuna {

// The registry key whose values tell Windows 8 and later apart.
inline constexpr const char *kCurrentVersionKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

// The service-pack text with leading and trailing characters below 33 removed.
std::string servicePackText(const std::string &reported);

// The short code 0..20 of vqGetWindowsVersion.
std::uint8_t shortWindowsCode(const OsVersionFacts &facts);

// The registry values read for NT 6.2 and later.
struct CurrentVersionValues {
    std::optional<std::uint32_t> majorVersionNumber;
    std::optional<std::uint32_t> minorVersionNumber;
    std::string currentVersion; // "6.3"
    std::string buildNumber;
    std::string releaseId;
};

// NT 6.2 and later: the registry's CurrentVersion values tell the edition.
bool readsRegistryVersion(const OsVersionFacts &facts);

// The extended code 0..31; values is read only for NT 6.2 and later.
int extendedWindowsCode(const OsVersionFacts &facts, const CurrentVersionValues &values);
// The display name of an extended code; minor is the reported minor version (NT 3.x, 4.x).
std::string extendedWindowsName(int code, unsigned minor);

// The text of L_WinOS: "Windows 8" / "Windows server 2012" for short codes 19 and 20,
// else the extended name, one space and "SP%u" (empty for service pack 0).
std::string windowsLabelText(std::uint8_t shortCode, int extendedCode, unsigned minor, unsigned servicePack);

// "%d.%d.%d.%d" of the high and low 16 bits of ms and then of ls.
std::string VersionString(std::uint32_t ms, std::uint32_t ls);

} // namespace zuna
