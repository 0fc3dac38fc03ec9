// The service's files out of REI_AKTMODULY: the build check, the old libraries removed,
// the current modules written.
#pragma once

#include "foundation/context.h"
#include "service_installer/tool_database.h"

#include <array>
#include <filesystem>
#include <string>

namespace zuna::installer {

// The service modules, in the order of the list the tool asks for.
inline constexpr std::array<const char *, 9> kServiceModules{
    "libeay32.dll", "libeetsigner.dll", "libgcc_s_dw2-1.dll", "libcharset-1.dll",  "libwinpthread-1.dll",
    "zunasluzba.exe", "zunasluzbaInstal.exe", "ssleay32.dll", "vslibrary.dll"};

// Libraries of older service versions, deleted from the service folder.
inline constexpr std::array<const char *, 14> kOldLibraries{
    "libexslt-0.dll", "libiconv-2.dll",  "libintl-8.dll", "libltdl-7.dll",   "libxml2-2.dll",
    "libxmlsec1-openssl.dll", "libxmlsec1.dll", "libxslt-1.dll", "zlib1.dll", "libxml2.dll",
    "libxmlsec.dll", "libxmlsec-openssl.dll", "libxslt.dll", "DelZip190.dll"};

// The oldest build date of zunasluzba.exe that the tool installs.
inline constexpr const char *kMinimumServiceBuild = "20170509";

// Checks that the database carries a service build the tool installs. A refusal writes its
// text and ends the action with the silent abort (ToolFailure "EAbort").
void checkServiceBuild(Context &ctx, ToolDatabase &db, const std::string &database);

// Writes every module found into folder through temporary files, deletes the old libraries
// and renames the new files into place, only when all modules were read and extracted
// (ToolFailure otherwise, the folder as it was). The file named like programPath's file
// gets the executable bits.
void extractModules(ToolDatabase &db, const std::filesystem::path &folder, const std::string &programFile);

// The module list as SQL literals: 'a', 'b', ...
std::string moduleListLiterals();

} // namespace zuna::installer
