// What the machine answers: the platform facts that the inspection and installer rules
// turn into codes, texts and decisions. One backend per platform; tests script their own.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zuna {

// Platform ids of the version information.
inline constexpr int kPlatformUnknown = 0;
inline constexpr int kPlatformWin9x = 1;
inline constexpr int kPlatformNt = 2;

// Product type of the extended version information.
inline constexpr int kProductWorkstation = 1;

enum class Architecture { Unknown, X86, X64, Ia64, Arm, Arm64 };

// The version facts the operating system reports to the program.
struct OsVersionFacts {
    int platformId = kPlatformUnknown;
    unsigned major = 0;
    unsigned minor = 0;
    unsigned build = 0;
    std::string servicePackText;     // as reported, not trimmed
    unsigned servicePackMajor = 0;   // 0 when none
    std::optional<int> productType;  // nothing when the extended information cannot be read
    Architecture nativeArchitecture = Architecture::Unknown;
    bool serverR2 = false;           // the server-R2 system metric is non-zero
};

class SystemProbe {
  public:
    virtual ~SystemProbe() = default;

    virtual OsVersionFacts osVersion() = 0;
    // The processor can run 64-bit code.
    virtual bool processorIs64Bit() = 0;
    // NetBIOS name; empty when it cannot be read.
    virtual std::string computerName() = 0;
    // The system folder; empty where there is none.
    virtual std::string systemFolder() = 0;

    // HKEY_LOCAL_MACHINE, read-only, in the view a 32-bit process sees.
    virtual bool registryKeyExists(const std::string &key) = 0;
    // A string value; nothing when the key cannot be opened, empty when the value is missing.
    virtual std::optional<std::string> registryString(const std::string &key, const std::string &valueName) = 0;
    // A DWORD value; nothing when the key or the value is missing.
    virtual std::optional<std::uint32_t> registryNumber(const std::string &key, const std::string &valueName) = 0;

    // The fixed file version of a file's version resource ("a.b.c.d"); empty without one.
    virtual std::string fileVersion(const std::string &file) = 0;

    // Whether the hot-fix is installed (WMI); the error text when the query fails.
    virtual std::expected<bool, std::string> hotFixInstalled(const std::string &hotFixId) = 0;
    // Whether a missing driver is offered for download and installation (Windows); elsewhere
    // the administrator is told which package to install.
    virtual bool installsDrivers() = 0;
    // Names of the installed ODBC drivers; the error text when the list cannot be read.
    virtual std::expected<std::vector<std::string>, std::string> odbcDrivers() = 0;
    // Whether the file carries a valid signature by one of the trusted signers (names as
    // the certificate's subject shows them); the error text when it does not.
    virtual std::expected<void, std::string> verifySigner(const std::string &file,
                                                          const std::vector<std::string> &trustedSigners) = 0;
};

// The backend of the platform the program runs on.
std::unique_ptr<SystemProbe> makeSystemProbe();

} // namespace zuna
