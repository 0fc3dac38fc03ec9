// The prerequisite flows: ask the probe, tell the user, run the shipped package, ask again.
#include "environment/prerequisites.h"

#include "environment/process_runner.h"
#include "environment/system_inspection.h"
#include "foundation/context.h"
#include "foundation/show_text.h"
#include "foundation/trace_log.h"
#include "foundation/trace_scope.h"
#include "foundation/utf8_path.h"
#include "foundation/win_command_line.h"

#include <filesystem>

namespace zuna {

namespace {

// A missing package: the message, the normal cursor, false.
bool packageMissing(Context &ctx, const std::string &text)
{
    showText(ctx, text);
    ctx.ui.setCursor(CursorKind::Default);
    return false;
}

// Both parts go through utf8Path because a path built straight from a std::string would be read in
// the ANSI code page on Windows, which spoils names with accents.
std::string folderPath(const Context &ctx, const PackageFile &package)
{
    return utf8String(utf8Path(ctx.state.FTemp) / utf8Path(package.folder));
}

std::string packagePath(const Context &ctx, const PackageFile &package)
{
    return utf8String(utf8Path(folderPath(ctx, package)) / utf8Path(package.file));
}

// The error_code overload does not throw: a failed query gives false just as a missing file does,
// and a folder of that name does not count as the package.
bool fileExists(const std::string &path)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(utf8Path(path), ec);
}

// An .msu through the update installer in the package's folder; an .exe directly.
void runPackage(PrerequisiteKit kit, const PackageFile &package)
{
    const std::string path = packagePath(kit.ctx, package);
    if (package.isMsu()) {
        // The program field stays empty because Wusa.exe is found by its name in the command line;
        // the package path is quoted since it may hold blanks. The exit code is dropped here, so a
        // caller that needs to know the outcome has to ask the inspection again.
        kit.runner.runAndWait(kit.ctx, {"", "Wusa.exe " + quoteArgument(path), folderPath(kit.ctx, package)});
        return;
    }
    kit.runner.runAndWait(kit.ctx, {path, quoteArgument(path), ""});
}

// Asking Je64BitOS also rewrites the L_OS label, so choosing a package touches the system panel.
PackageFile packageFor(PrerequisiteKit kit, Prerequisite prerequisite)
{
    const bool os64 = kit.inspection.Je64BitOS();
    return prerequisitePackage(prerequisite, packageColumn(os64, kit.inspection.probe().osVersion()));
}

} // namespace

PackageColumn packageColumn(bool os64, const OsVersionFacts &facts)
{
    if (os64)
        return PackageColumn::Bits64;
    const bool nt60 = facts.platformId == kPlatformNt && facts.major == 6 && facts.minor == 0;
    return nt60 ? PackageColumn::Vista32 : PackageColumn::Other32;
}

// The comparison is case-sensitive, which fits the lower-case extensions in prerequisitePackage.
// The answer decides how runPackage starts the file, so a new table entry must keep to that
// spelling.
bool PackageFile::isMsu() const
{
    return file.ends_with(".msu");
}

// Anything other than WindowsInstaller is taken as PowerShell; a third Prerequisite would get the
// PowerShell files until this choice is extended.
PackageFile prerequisitePackage(Prerequisite prerequisite, PackageColumn column)
{
    const bool msi = prerequisite == Prerequisite::WindowsInstaller;
    switch (column) {
    case PackageColumn::Bits64:
        return {"vista_x64", msi ? "Windows6.0-KB942288-v2-x64.msu" : "Windows6.0-KB928439-x64.msu"};
    case PackageColumn::Vista32:
        return {"vista_x86", msi ? "Windows6.0-KB942288-v2-x86.msu" : "Windows6.0-KB928439-x86.msu"};
    // Leaves the switch for the return below it, which also serves as the result for a value
    // outside the enumeration.
    case PackageColumn::Other32:
        break;
    }
    return {"XP_x86", msi ? "WindowsXP-KB942288-v3-x86.exe" : "WindowsXP-KB926139-v2-x86-ENU.exe"};
}

// Needs showWindowsVersion to have set FWin8 beforehand: with the flag set the answer is true at
// once, and neither the version nor the L_MSI label is touched.
bool checkMSIVersion(PrerequisiteKit kit)
{
    TraceScope trace(kit.ctx, "TFrm_srvMain.checkMSIVersion");
    bool ok = true;
    if (!kit.ctx.state.FWin8) {
        const std::string version = kit.inspection.MSIVer();
        if (msiVersionBelow45(version)) {
            showText(kit.ctx,
                     "Spouštím instalaci windows instaleru.SQL2017 požaduje verzi 4.5 nainstalovaná je verze " +
                         version);
            const PackageFile package = packageFor(kit, Prerequisite::WindowsInstaller);
            const std::string path = packagePath(kit.ctx, package);
            if (!fileExists(path)) {
                ok = packageMissing(kit.ctx, "Nenalezen soubor " + path + ".Instalace přerušena");
            } else {
                runPackage(kit, package);
                // Success is judged by reading the version again, not by the exit code of the
                // package; the same call brings the L_MSI label up to date.
                ok = !msiVersionBelow45(kit.inspection.MSIVer());
                if (!ok)
                    showText(kit.ctx, "Instalace microsoft installer se nezdarila.Instalace přerušena");
            }
        }
    }
    return ok;
}

// FWin8 is not tested here because netframework351SP1 itself answers true when it is set. A
// missing package leaves ok false, so the caller stops.
bool installNetFrameWork(PrerequisiteKit kit)
{
    TraceScope trace(kit.ctx, "TFrm_srvMain.installNetFrameWork");
    bool ok = kit.inspection.netframework351SP1();
    if (!ok) {
        showText(kit.ctx, "Spouštím instalaci .netframework 3.51 SP1.SQL2017 požaduje tento software");
        const std::string path = utf8String(utf8Path(kit.ctx.state.FTemp) / "dotnetfx35.exe");
        if (!fileExists(path)) {
            packageMissing(kit.ctx, "Nenalezen soubor dotnetfx35.exe.Instalace přerušena");
        } else {
            // The file lies directly in FTemp rather than in a package subfolder, so FTemp is the
            // working folder and runPackage is not used.
            kit.runner.runAndWait(kit.ctx, {path, quoteArgument(path), kit.ctx.state.FTemp});
            ok = kit.inspection.netframework351SP1();
            if (!ok)
                showText(kit.ctx, "Instalace .netframework 3.51 SP1 se nezdarila.Instalace přerušena");
        }
    }
    return ok;
}

bool installPowerShell(PrerequisiteKit kit)
{
    TraceScope trace(kit.ctx, "TFrm_srvMain.installPowerShell");
    bool ok = kit.inspection.PowerShell();
    if (!ok) {
        showText(kit.ctx, "Spouštím instalaci Windows PowerShell 1.0.SQL2017 požaduje tento software");
        const PackageFile package = packageFor(kit, Prerequisite::PowerShell);
        const std::string path = packagePath(kit.ctx, package);
        // The two message endings differ only in the blank after the full stop.
        const char *tail = package.isMsu() ? ".Instalace přerušena" : ". Instalace přerušena";
        if (!fileExists(path)) {
            packageMissing(kit.ctx, "Nenalezen soubor " + path + tail);
        } else {
            runPackage(kit, package); // its result is not tested again
            // True says only that the package was handed to the runner. The L_PowerShell label
            // keeps the text from the first probe until PowerShell() is called again.
            ok = true;
        }
    }
    return ok;
}

} // namespace zuna
