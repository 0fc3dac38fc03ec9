// The window program's service work: it hands every install and removal to the service
// installer tool, started with the action and the connection arguments.
#pragma once

#include "foundation/context.h"
#include "services/process_pipe.h"

#include <expected>
#include <functional>
#include <string>
#include <vector>

namespace zuna::services {

// The oldest build date of zunasluzba.exe that the window program accepts without a word.
inline constexpr const char *kSetupMinimumServiceBuild = "20171121";

// One start of the tool: its program, its arguments one by one, its standard input.
struct ToolLaunch {
    std::string program;
    std::vector<std::string> arguments;
    std::string input;
};
using ToolRunner = std::function<std::expected<ProcessOutput, std::string>(const ToolLaunch &)>;

// Runs the tool with runProcess and waits for its end.
std::expected<ProcessOutput, std::string> runTool(const ToolLaunch &launch);

// The tool's file: written from the database into the program folder on Windows; the tool
// built and installed beside the program elsewhere (the stored one is a Windows program).
std::string toolProgramPath(const Context &ctx);

// The folder as the tool's last argument: trailing path delimiters removed.
std::string folderArgument(const std::string &CestaSluzba);

// Installs and starts the service of the current database (FRei_databaze) when its record
// asks for it. True when the tool reported success.
bool InstalujSluzbu(Context &ctx, const ToolRunner &runner = runTool);
// Removes the service of the current database when it is marked installed; the arguments
// are not used. True when the tool reported success.
bool OdinstalaceSluzby(Context &ctx, const std::string &ServiceName, bool Silent,
                       const ToolRunner &runner = runTool);
// Connects ADC_data to the current database and says so when its service build is too
// old or missing (advisory). False when the connection could not be made.
bool Instal_ZunaSluzbaInstal(Context &ctx);
// Whether a service will be installed during the reinstall of the selected databases.
bool JeInstalaceSluzby(Context &ctx, const std::vector<std::string> &selectedDatabases);

// The record of a database in FSeznamDBZuna by its name (any case); nullptr when absent.
DBZuna *databaseRecord(SetupState &state, const std::string &name);

} // namespace zuna::services
