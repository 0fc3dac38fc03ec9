// The driver check at start-up and the driver's download and installation.
#include "environment/driver_check.h"

#include "database/odbc/odbc_settings.h"
#include "platform/download.h"
#include "platform/file_delete.h"
#include "environment/installer_settings.h"
#include "environment/process_runner.h"
#include "environment/server_installers.h"
#include "environment/system_inspection.h"
#include "foundation/trace_scope.h"
#include "foundation/utf8_path.h"
#include "foundation/context.h"
#include "foundation/text_util.h"
#include "foundation/trace_log.h"

#include <algorithm>
#include <filesystem>

namespace zuna {

namespace {

namespace fs = std::filesystem;

using Result = std::expected<void, std::string>;

// Decides at start-up whether the configured database driver is present and, if the user agrees,
// downloads and installs it. DriverCheck leads: it compares the setting with the registered
// drivers, sorts out the cases where nothing can or may be installed, asks, then runs
// prepareOSForDriverInstallation and instalSQLDriver in that order. Both get their package through
// fetchPackage, which uses the one work folder from MakeTmpPath, so each must remove it before the
// next begins. Errors travel up as Czech texts; an empty result means start-up may go on, not that
// the driver is there.
const char *const kOffer =
    "Nainstalujte nový driver pro připojení k SQL servru. \r\n\r\n"
    "Instalace vyžaduje mít nainstalovanou aktualizaci KB2999226.\r\n"
    "V případě nepřítomnosti této aktualizace na Vašem počítači, se\r\n"
    "tato aktualizace automaticky stáhne a nainstaluje.\r\n"
    "(Po dokončení instalace doporučujeme uzavření RURAV a restartování počítače)";

// The automatic modes must not hold their start on a message box.
bool unattendedStart(const Context &ctx)
{
    const std::vector<std::string> &args = ctx.state.commandLine;
    // Only the first argument decides, in upper or lower case; a mode switch further back still
    // gets the message box.
    return !args.empty() && (equalsNoCase(args.front(), "/AUTO") || equalsNoCase(args.front(), "/ZKOUSKA") ||
                             equalsNoCase(args.front(), "/SLUZBASTART"));
}

std::string missingText(const std::string &driver)
{
    return "Ovladač ODBC \"" + driver + "\" není nainstalován.";
}

// The offer names the driver it installs.
std::string offerText(const std::string &driver)
{
    std::string text = kOffer;
    const std::string head = "Nainstalujte nový driver";
    // kOffer has to begin with exactly this head, because its length is cut off and the quoted
    // driver name put in between: for MSOLEDBSQL the text starts with Nainstalujte nový driver
    // "MSOLEDBSQL" pro připojení. Change both texts together.
    return head + " \"" + driver + "\"" + text.substr(head.size());
}

int askOffer(Context &ctx, const std::string &driver)
{
    MessageRequest request;
    request.text = offerText(driver);
    request.type = MsgDlgType::Information;
    request.buttons = {MsgDlgBtnVl::mbYesVl, MsgDlgBtnVl::mbNoVl};
    request.ownDialog = true;
    return ctx.ui.showMessage(request);
}

// Empties and removes the work folder; a folder that stays is an error.
Result removeWorkFolder(Context &ctx, const std::string &folder)
{
    std::error_code ec;
    // fs::remove also returns false, without an error code, when the folder was not there; that
    // counts as a failure too, and the message then has no system reason.
    if (!_DeleteTree(ctx, folder) || !fs::remove(utf8Path(folder), ec) || ec)
        return std::unexpected("Nelze odstranit složku " + folder + (ec ? ": " + ec.message() : std::string()));
    return {};
}

// MakeTmpPath, emptied, the package fetched into it and its signer checked. On failure the
// folder is gone again.
std::expected<std::string, std::string> fetchPackage(DriverKit kit, const std::string &path, const std::string &name)
{
    const std::string host = downloadHost(kit.ctx);
    if (host.empty()) {
        _log(kit.ctx, "Nastavení [DOWNLOAD] DownloadHost chybí: nic se nestahuje", "0");
        return std::unexpected(std::string("Nastavení [DOWNLOAD] DownloadHost chybí"));
    }
    auto folder = MakeTmpPath();
    if (!folder)
        return std::unexpected(folder.error());
    // MakeTmpPath accepts a folder that already exists, so files of an interrupted run may still
    // lie in it.
    if (!_DeleteTree(kit.ctx, *folder))
        return std::unexpected("Nelze vyprázdnit složku " + *folder);
    const std::string file = utf8String(utf8Path(*folder) / utf8Path(name));
    // The paths begin with a slash and are appended to the host as they stand.
    std::expected<void, std::string> step = kit.downloader.fetchToFile(host + path, file);
    // The signer is checked before the folder is handed back, so the callers start only a file
    // that passed. A failed download skips the check and goes through the same clean-up.
    if (step)
        step = kit.inspection.probe().verifySigner(file, trustedSigners(kit.ctx));
    if (!step) {
        _log(kit.ctx, step.error(), "0");
        const Result removed = removeWorkFolder(kit.ctx, *folder);
        if (!removed)
            _log(kit.ctx, removed.error(), "0");
        // The caller gets the reason of the download or signer failure; trouble with removing the
        // folder is only logged, so that it does not hide that reason.
        return std::unexpected(step.error());
    }
    return *folder;
}

} // namespace

// Codes 11 and 15 are refused outright, and 17 needs at least service pack 1: (17, 0) gives false,
// (17, 1) true. Any other code is allowed, unknown ones included.
bool isAllowedToInstalSQLDriver(int extendedCode, unsigned servicePackMajor)
{
    if (extendedCode == 11 || extendedCode == 15)
        return false;
    if (extendedCode == 17)
        return servicePackMajor > 0;
    return true;
}

// Gives the update's path below the download host, or nullopt when there is none for this system,
// which the caller takes as nothing to install. Code 21 has an x64 package only, so 21 with X86
// gives nullopt.
std::optional<std::string> hotFixPackagePath(int extendedCode, Architecture architecture)
{
    const bool x64 = architecture == Architecture::X64;
    if (!x64 && architecture != Architecture::X86)
        return std::nullopt;
    switch (extendedCode) {
    case 17:
        return x64 ? "/downloads/oledb/Win7x64/Windows6.1-KB2999226-x64.msu"
                   : "/downloads/oledb/Win7x86/Windows6.1-KB2999226-x86.msu";
    case 19:
        return x64 ? "/downloads/oledb/Win8x64/Windows8-RT-KB2999226-x64.msu"
                   : "/downloads/oledb/Win8x86/Windows8-RT-KB2999226-x86.msu";
    case 21:
        if (x64)
            return "/downloads/oledb/Win2012x64/Win2012Windows8-RT-KB2999226-x64.msu";
        return std::nullopt;
    case 22:
        return x64 ? "/downloads/oledb/Win81x64/Windows8.1-KB2999226-x64.msu"
                   : "/downloads/oledb/Win81x86/Windows8.1-KB2999226-x86.msu";
    default:
        return std::nullopt;
    }
}

// The path says where the package lies on the host, fileName what it is called in the work folder;
// the two may differ, as they do for MSOLEDBSQL. nullopt means that this driver or architecture
// cannot be installed from here.
std::optional<DriverPackage> driverPackage(const std::string &driver, Architecture architecture)
{
    const char *arch = architecture == Architecture::X64 ? "x64" : architecture == Architecture::X86 ? "x86" : nullptr;
    if (!arch)
        return std::nullopt;
    if (equalsNoCase(driver, "MSOLEDBSQL"))
        return DriverPackage{std::string("/downloads/oledb/msoledbsql_") + arch + ".msi", "msoledbsql_18.2.2.0.msi",
                             "/qb! REBOOT=ReallySuppress IACCEPTMSOLEDBSQLLICENSETERMS=YES"};
    if (equalsNoCase(driver, "ODBC Driver 18 for SQL Server"))
        return DriverPackage{std::string("/downloads/odbc/msodbcsql18_") + arch + ".msi", "msodbcsql18.msi",
                             "/qb! REBOOT=ReallySuppress IACCEPTMSODBCSQLLICENSETERMS=YES"};
    return std::nullopt;
}

// The result completes the sentence "Nainstalujte balíček ...": a package name where one is known,
// otherwise a phrase with the driver's name, so it must fit the Czech grammar there.
std::string driverPackageHint(const std::string &driver)
{
    if (isFreeTdsDriver(driver))
        return "tdsodbc";
    if (equalsNoCase(driver, "ODBC Driver 18 for SQL Server"))
        return "msodbcsql18";
    return "s ovladačem \"" + driver + "\"";
}

bool driverRegistered(const std::string &driver, const std::vector<std::string> &registered)
{
    // One slash or backslash is enough to make the setting a path; the list of registered names is
    // then not consulted. A file that cannot be examined counts as missing.
    if (driver.find_first_of("/\\") != std::string::npos) { // a library path, used directly
        std::error_code ec;
        return fs::is_regular_file(utf8Path(driver), ec);
    }
    return std::any_of(registered.begin(), registered.end(),
                       [&](const std::string &name) { return equalsNoCase(trim(name), trim(driver)); });
}

std::expected<std::string, std::string> MakeTmpPath()
{
    std::error_code ec;
    // The folder lies in the current directory, so its place depends on where the process runs. An
    // existing one is kept with its contents.
    const fs::path folder = fs::current_path(ec) / "iMSOLEDB";
    if (!ec && !fs::is_directory(folder, ec))
        fs::create_directory(folder, ec);
    if (ec)
        return std::unexpected("Nelze vytvořit složku " + utf8String(folder) + ": " + ec.message());
    return utf8String(folder);
}

std::expected<void, std::string> DriverCheck(DriverKit kit)
{
    TraceScope trace(kit.ctx, "TFrm_srvMain.DriverCheck");
    Context &ctx = kit.ctx;
    const std::string driver = odbcDriverSetting(ctx);
    SystemProbe &probe = kit.inspection.probe();
    const auto registered = probe.odbcDrivers();
    if (!registered)
        return std::unexpected(registered.error());
    if (driverRegistered(driver, *registered))
        return {};
    const bool installs = probe.installsDrivers();
    const std::string hint = installs ? std::string() : " Nainstalujte balíček " + driverPackageHint(driver) + ".";
    // This comes before every error and question below: an automatic start logs the missing driver
    // and goes on with success.
    if (unattendedStart(ctx)) {
        _log(ctx, missingText(driver) + hint, "0");
        return {};
    }
    if (!installs)
        return std::unexpected(missingText(driver) + hint);
    // A system that may not take the driver gets no offer and no message; start-up simply
    // continues.
    if (!isAllowedToInstalSQLDriver(kit.inspection.extendedWindowsCode(), kit.inspection.servicePackMajor()))
        return {};
    // Checked before the question, so that the user is not offered a driver for which there is no
    // package.
    if (!driverPackage(driver, kit.inspection.architecture()))
        return std::unexpected(missingText(driver));
    if (askOffer(ctx, driver) != mrYes)
        return {};
    // The system update goes first; if this step returns an error, the driver's installation is
    // not started.
    if (Result prepared = prepareOSForDriverInstallation(kit); !prepared)
        return prepared;
    return instalSQLDriver(kit, driver);
}

std::expected<void, std::string> prepareOSForDriverInstallation(DriverKit kit)
{
    TraceScope trace(kit.ctx, "TFrm_srvMain.prepareOSForDriverInstallation");
    const int code = kit.inspection.extendedWindowsCode();
    // These are the codes hotFixPackagePath knows; others return before the system is asked about
    // installed updates. A code added there has to be added here as well.
    if (code != 17 && code != 19 && code != 21 && code != 22)
        return {};
    const auto installed = kit.inspection.probe().hotFixInstalled(kHotFixId);
    if (!installed)
        return std::unexpected(installed.error());
    const auto path = hotFixPackagePath(code, kit.inspection.architecture());
    if (*installed || !path)
        return {};
    const auto folder = fetchPackage(kit, *path, "KB2999226.msu");
    if (!folder)
        return std::unexpected(folder.error());
    const auto exitCode = kit.runner.shellRunPumping(kit.ctx, {"wusa", "KB2999226.msu /quiet", *folder});
    // The exit code, or the failure to start wusa, is only logged. The step's result depends on
    // removing the folder, which instalSQLDriver uses next.
    _log(kit.ctx, exitCode ? "wusa KB2999226: " + std::to_string(*exitCode) : "wusa nelze spustit: " + exitCode.error(),
         "0");
    return removeWorkFolder(kit.ctx, *folder);
}

std::expected<void, std::string> instalSQLDriver(DriverKit kit, const std::string &driver)
{
    TraceScope trace(kit.ctx, "TFrm_srvMain.instalSQLDriver");
    const auto package = driverPackage(driver, kit.inspection.architecture());
    if (!package)
        return {};
    const auto folder = fetchPackage(kit, package->path, package->fileName);
    if (!folder)
        return std::unexpected(folder.error());
    const std::string file = utf8String(utf8Path(*folder) / utf8Path(package->fileName));
    const auto exitCode = kit.runner.shellRunPumping(kit.ctx, {file, package->parameters, *folder});
    // The folder goes before the exit code is judged, so it is removed after a failed installation
    // too. The installer's error takes precedence; a removal error is returned only when the setup
    // succeeded.
    const Result removed = removeWorkFolder(kit.ctx, *folder);
    if (!exitCode)
        return std::unexpected("Instalaci ovladače nelze spustit: " + exitCode.error());
    if (!setupSucceeded(*exitCode))
        return std::unexpected("Instalace ovladače skončila s kódem " + std::to_string(*exitCode));
    return removed;
}

} // namespace zuna
