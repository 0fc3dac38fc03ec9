// Windows version codes and names from the version facts and the registry values.
#include "environment/windows_version.h"

#include <array>
#include <charconv>
#include <cstdio>

namespace zuna {

namespace {

// Turns version facts into numeric Windows codes and the codes into display names. The short code
// rests on the reported facts alone; the extended code equals it below NT 6.2 and from there on is
// worked out mainly from registry values. The two numberings agree up to 19 and then part: short
// 20 is Windows Server 2012, extended 20 is Windows RT. Code 0 stands for an unrecognised version
// and has an empty name.
bool isWorkstation(const OsVersionFacts &facts)
{
    return facts.productType == kProductWorkstation; // unreadable counts as server
}

// The letter in the service-pack text marks the later editions: minor 10 with " A " is trimmed to
// "A" and gives 4, Windows 98 SE.
std::uint8_t win9xCode(const OsVersionFacts &facts)
{
    const std::string sp = servicePackText(facts.servicePackText);
    if (facts.minor < 10)
        return (sp == "B" || sp == "C") ? 2 : 1;
    if (facts.minor < 90)
        return (sp == "A" || sp == "B") ? 4 : 3;
    return facts.minor == 90 ? 5 : 0;
}

std::uint8_t nt5Code(const OsVersionFacts &facts)
{
    if (facts.minor == 0)
        return 10;
    if (facts.minor == 1)
        return 11;
    if (facts.minor != 2)
        return 0;
    if (facts.serverR2)
        return 14;
    // Version 5.2 is shared by XP x64 and Server 2003, so the architecture alone is not enough: an
    // x64 server goes on to 12.
    if (facts.nativeArchitecture != Architecture::X86 && isWorkstation(facts))
        return 13;
    return 12;
}

std::uint8_t ntCode(const OsVersionFacts &facts)
{
    const bool workstation = isWorkstation(facts);
    switch (facts.major) {
    case 3:
        return facts.minor == 1 ? 6 : facts.minor == 5 ? 7 : facts.minor == 51 ? 8 : 0;
    case 4:
        return 9;
    case 5:
        return nt5Code(facts);
    case 6:
        if (facts.minor == 0)
            return workstation ? 15 : 16;
        if (facts.minor == 1)
            return workstation ? 17 : 18;
        if (facts.minor == 2)
            return workstation ? 19 : 20;
        return 0;
    default:
        return 0;
    }
}

// Takes the number only if the whole text is digits and fits: "19045" gives 19045, while an empty
// text, "19045x" or an overflow gives the fallback.
unsigned parseNumber(const std::string &text, unsigned fallback)
{
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() ? value : fallback;
}

// The major and minor version the registry tells for NT 6.2 and later.
std::pair<unsigned, unsigned> registryVersion(const OsVersionFacts &facts, const CurrentVersionValues &values)
{
    // Has to come before the text, because Windows 10 and later keep "6.3" in CurrentVersion.
    if (values.majorVersionNumber)
        return {*values.majorVersionNumber, values.minorVersionNumber.value_or(0)};
    const std::size_t dot = values.currentVersion.find('.');
    if (dot == std::string::npos)
        return {facts.major, facts.minor};
    const unsigned major = parseNumber(values.currentVersion.substr(0, dot), facts.major);
    const unsigned minor = parseNumber(values.currentVersion.substr(dot + 1), facts.minor);
    return {major, minor};
}

int server10Code(const CurrentVersionValues &values, unsigned build)
{
    if (values.releaseId == "1607")
        return 26;
    if (values.releaseId == "1809")
        return 27;
    // Server 2022 and 2025 share this release id, so the build separates them: 20348 gives 30 and
    // 26100 gives 31.
    if (values.releaseId == "2009")
        return build < 26100 ? 30 : 31;
    return 28;
}

int modernCode(const OsVersionFacts &facts, const CurrentVersionValues &values)
{
    const auto [major, minor] = registryVersion(facts, values);
    const bool workstation = isWorkstation(facts);
    const bool rt = facts.nativeArchitecture == Architecture::Arm;
    const unsigned build = parseNumber(values.buildNumber, facts.build);
    if (major == 6 && minor == 2)
        return workstation ? (rt ? 20 : 19) : 21;
    if (major == 6 && minor == 3)
        return workstation ? (rt ? 23 : 22) : 24;
    if (major == 10 && minor == 0) {
        // Windows 11 also calls itself 10.0; only the build tells it apart, so 19045 gives 25 and
        // 22000 gives 29.
        if (workstation)
            return build < 22000 ? 25 : 29;
        return server10Code(values, build);
    }
    return 0;
}

// The index is the extended code, so the order must match the numbers returned above. An entry
// left out at the end would be a null pointer, which std::string cannot take.
constexpr std::array<const char *, 32> kExtendedNames = {
    "",
    "Windows 95",
    "Windows 95 OSR2",
    "Windows 98",
    "Windows 98 SE",
    "Windows ME",
    "Windows NT 3.%u",
    "Windows NT 3.%u",
    "Windows NT 3.%u",
    "Windows NT 4.%u",
    "Windows 2000",
    "Windows XP",
    "Windows Server 2003",
    "Windows XP x64",
    "Windows Server 2003 R2",
    "Windows Vista",
    "Windows Server 2008",
    "Windows 7",
    "Windows Server 2008 R2",
    "Windows 8",
    "Windows RT",
    "Windows Server 2012",
    "Windows 8.1",
    "Windows RT 8.1",
    "Windows Server 2012 R2",
    "Windows 10",
    "Windows Server 2016",
    "Windows Server 2019",
    "Windows Server",
    "Windows 11",
    "Windows Server 2022",
    "Windows Server 2025",
};

} // namespace

std::string servicePackText(const std::string &reported)
{
    std::size_t first = 0;
    std::size_t last = reported.size();
    // The cast keeps bytes above 127 from counting as negative and being trimmed. A text of blanks
    // only ends with first equal to last and gives an empty result.
    while (first < last && static_cast<unsigned char>(reported[first]) < 33)
        ++first;
    while (last > first && static_cast<unsigned char>(reported[last - 1]) < 33)
        --last;
    return reported.substr(first, last - first);
}

std::uint8_t shortWindowsCode(const OsVersionFacts &facts)
{
    if (facts.platformId == kPlatformWin9x)
        return facts.major == 4 ? win9xCode(facts) : 0;
    if (facts.platformId == kPlatformNt)
        return ntCode(facts);
    return 0;
}

bool readsRegistryVersion(const OsVersionFacts &facts)
{
    return facts.platformId == kPlatformNt && (facts.major > 6 || (facts.major == 6 && facts.minor >= 2));
}

int extendedWindowsCode(const OsVersionFacts &facts, const CurrentVersionValues &values)
{
    if (readsRegistryVersion(facts))
        return modernCode(facts, values);
    return shortWindowsCode(facts);
}

std::string extendedWindowsName(int code, unsigned minor)
{
    if (code < 0 || code >= static_cast<int>(kExtendedNames.size()))
        return {};
    const std::string name = kExtendedNames[static_cast<std::size_t>(code)];
    const std::size_t mark = name.find("%u");
    if (mark == std::string::npos)
        return name;
    // Code 8 with minor 51 gives "Windows NT 3.51".
    return name.substr(0, mark) + std::to_string(minor);
}

std::string windowsLabelText(std::uint8_t shortCode, int extendedCode, unsigned minor, unsigned servicePack)
{
    if (shortCode == 19)
        return "Windows 8";
    if (shortCode == 20)
        return "Windows server 2012";
    // Extended code 17 with service pack 1 gives "Windows 7 SP1"; with service pack 0 the
    // separating space remains at the end.
    const std::string sp = servicePack == 0 ? std::string() : "SP" + std::to_string(servicePack);
    return extendedWindowsName(extendedCode, minor) + " " + sp;
}

std::string VersionString(std::uint32_t ms, std::uint32_t ls)
{
    char text[48];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", ms >> 16, ms & 0xFFFFu, ls >> 16, ls & 0xFFFFu);
    return text;
}

} // namespace zuna
