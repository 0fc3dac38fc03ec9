// The service's files out of REI_AKTMODULY: the build check, the old libraries removed,
// the current modules written.
#pragma once

#include "foundation/context.h"
#include "platform/zip_memory.h"
#include "service_installer/module_staging.h"
#include "service_installer/tool_database.h"

#include <array>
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

// Stages every module found (a zipped one entry by entry, within limits) and retires the old
// libraries; the caller swaps them in. A module that cannot be read or unpacked ends the
// action (ToolFailure) before anything in the folder changed. The file named programFile
// gets the executable bits.
void stageModules(ToolDatabase &db, ModuleStaging &staging, const std::string &programFile,
                  const ZipLimits &limits);

// The module list as SQL literals: 'a', 'b', ...
std::string moduleListLiterals();

} // namespace zuna::installer
