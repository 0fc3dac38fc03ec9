// The probes on POSIX: no registry, version resources or hot-fixes; the real computer name
// and bitness; the ODBC drivers of unixODBC.
#include "environment/system_probe.h"

#include "environment/odbc_driver_list.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <fstream>
#include <string_view>

namespace zuna {

namespace {

// Answers the probe's questions on POSIX, giving the Windows-only ones fixed replies that fit the
// interface's missing or failed results. The machine name from uname decides both the architecture
// and the 64-bit test; /proc/cpuinfo is read only for a 32-bit x86 name. The platform id stays
// unknown in the version facts, so the Windows version codes come out as 0. The probe keeps no
// state between calls.
std::string machine()
{
    utsname name{};
    return uname(&name) == 0 ? name.machine : std::string();
}

Architecture architectureOf(std::string_view machine)
{
    if (machine == "x86_64" || machine == "amd64")
        return Architecture::X64;
    if (machine.size() == 4 && machine[0] == 'i' && machine.substr(2) == "86")
        return Architecture::X86;
    // arm64 has to be caught before the prefix test below, which would report it as 32-bit Arm.
    if (machine == "aarch64" || machine == "arm64")
        return Architecture::Arm64;
    if (machine.starts_with("arm"))
        return Architecture::Arm;
    if (machine == "ia64")
        return Architecture::Ia64;
    return Architecture::Unknown;
}

// An x86 processor under a 32-bit system may still run 64-bit code ("lm" flag).
bool cpuHasLongMode()
{
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        // The added space lets lm match as the last flag too, while the space in front keeps
        // lahf_lm from matching. The first flags line decides.
        if (line.starts_with("flags"))
            return (line + " ").find(" lm ") != std::string::npos;
    }
    return false;
}

class PosixSystemProbe final : public SystemProbe {
  public:
    OsVersionFacts osVersion() override
    {
        OsVersionFacts facts;
        facts.nativeArchitecture = architectureOf(machine());
        return facts;
    }

    bool processorIs64Bit() override
    {
        const std::string name = machine();
        return name.find("64") != std::string::npos || (architectureOf(name) == Architecture::X86 && cpuHasLongMode());
    }

    std::string computerName() override
    {
        char name[256] = {};
        // gethostname need not terminate a truncated name, so the last byte is held back and stays
        // zero.
        if (gethostname(name, sizeof name - 1) != 0)
            return {};
        return name;
    }

    std::string systemFolder() override { return {}; }
    bool registryKeyExists(const std::string &) override { return false; }
    std::optional<std::string> registryString(const std::string &, const std::string &) override
    {
        return std::nullopt;
    }
    std::optional<std::uint32_t> registryNumber(const std::string &, const std::string &) override
    {
        return std::nullopt;
    }
    std::string fileVersion(const std::string &) override { return {}; }
    std::expected<bool, std::string> hotFixInstalled(const std::string &) override { return false; }
    bool installsDrivers() override { return false; }
    std::expected<std::vector<std::string>, std::string> odbcDrivers() override { return installedOdbcDrivers(); }
    std::expected<void, std::string> verifySigner(const std::string &file, const std::vector<std::string> &) override
    {
        // An error for every file, since success would tell the caller that the signer was
        // verified.
        return std::unexpected("Podpis souboru " + file + " nelze na této platformě ověřit");
    }
};

} // namespace

std::unique_ptr<SystemProbe> makeSystemProbe()
{
    return std::make_unique<PosixSystemProbe>();
}

} // namespace zuna
