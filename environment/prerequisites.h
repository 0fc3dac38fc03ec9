// Windows Installer 4.5, .NET Framework 3.5 SP1 and PowerShell 1.0 before a SQL Server
// Express or Management Studio installation: the package tables and the install flows.
#pragma once

#include "environment/system_probe.h"

#include <string>

namespace zuna {

struct Context;
class ProcessRunner;
class SystemInspection;

enum class PackageColumn { Bits64, Vista32, Other32 };
enum class Prerequisite { WindowsInstaller, PowerShell };

// 64-bit Windows; else a reported NT 6.0 takes the Vista packages, any other 32-bit
// system the XP ones.
PackageColumn packageColumn(bool os64, const OsVersionFacts &facts);

// A package below the program folder: its subfolder and file name.
struct PackageFile {
    std::string folder;
    std::string file;
    bool isMsu() const;
};
PackageFile prerequisitePackage(Prerequisite prerequisite, PackageColumn column);

// What the prerequisite flows work with.
struct PrerequisiteKit {
    Context &ctx;
    SystemInspection &inspection;
    ProcessRunner &runner;
};

bool checkMSIVersion(PrerequisiteKit kit);
bool installNetFrameWork(PrerequisiteKit kit);
bool installPowerShell(PrerequisiteKit kit);

} // namespace zuna
