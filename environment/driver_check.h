// The start-up check of the database driver, and on Windows the offer to download and
// install it with the update it needs.
#pragma once

#include "environment/system_probe.h"

#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace zuna {

struct Context;
class Downloader;
class ProcessRunner;
class SystemInspection;

inline constexpr const char *kHotFixId = "KB2999226";

// The installer package of a driver on the download server.
struct DriverPackage {
    std::string path;       // below DownloadHost
    std::string fileName;   // saved as, in the work folder
    std::string parameters; // for the installer
};

// Whether the driver may be offered on this Windows: not on XP or Vista, on Windows 7 only
// with a service pack.
bool isAllowedToInstalSQLDriver(int extendedCode, unsigned servicePackMajor);
// The path of the KB2999226 package; nothing for other systems and architectures.
std::optional<std::string> hotFixPackagePath(int extendedCode, Architecture architecture);
// The installer of the named driver for the architecture; nothing when there is none.
std::optional<DriverPackage> driverPackage(const std::string &driver, Architecture architecture);
// The Debian package that registers the named driver with unixODBC.
std::string driverPackageHint(const std::string &driver);
// Whether the driver (a name, or the path of its library) is among the registered ones.
bool driverRegistered(const std::string &driver, const std::vector<std::string> &registered);

struct DriverKit {
    Context &ctx;
    SystemInspection &inspection;
    ProcessRunner &runner;
    Downloader &downloader;
};

// Checks that the configured ODBC driver is installed. When it is not: in the automatic
// modes a log line; on Windows the offer to install it; elsewhere the package to install.
// The error text when the check or the installation failed.
std::expected<void, std::string> DriverCheck(DriverKit kit);
std::expected<void, std::string> prepareOSForDriverInstallation(DriverKit kit);
std::expected<void, std::string> instalSQLDriver(DriverKit kit, const std::string &driver);
// The driver work folder under the current folder, created when missing.
std::expected<std::string, std::string> MakeTmpPath();

} // namespace zuna
