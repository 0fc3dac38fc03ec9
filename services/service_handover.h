// The window program's service work: it hands every install and removal to the service
// installer tool, started with the action and the connection arguments.
#pragma once

#include "foundation/context.h"
#include "services/process_pipe.h"
#include "services/service_manager.h"

#include <chrono>
#include <expected>
#include <functional>
#include <string>
#include <vector>

namespace zuna::services {

// The oldest build date of zunasluzba.exe that the window program accepts without a word.
inline constexpr const char *kSetupMinimumServiceBuild = "20171121";

// The switch this build's tool answers with kToolProtocolAnswer: it reads the password "-"
// from standard input and tells its outcome by its exit code. Older tools show their help.
inline constexpr const char *kToolProtocolSwitch = "/PROTOKOL";
inline constexpr const char *kToolProtocolAnswer = "ZunaSluzbaInstal protokol 2";
// How long the question may take (an older tool shows its help window until it is ended).
inline constexpr std::chrono::milliseconds kToolProtocolTimeout{10000};

// One start of the tool: its program, its arguments one by one, its standard input, and a
// time limit (none when zero).
struct ToolLaunch {
    std::string program;
    std::vector<std::string> arguments;
    std::string input;
    std::chrono::milliseconds timeout{};
};
using ToolRunner = std::function<std::expected<ProcessOutput, std::string>(const ToolLaunch &)>;

// Runs the tool with runProcess and waits for its end.
std::expected<ProcessOutput, std::string> runTool(const ToolLaunch &launch);

// The tool shipped beside the program. It is never overwritten.
std::string toolProgramPath(const Context &ctx);
// Where the tool stored in the database is written: a folder of its own in the program
// folder ("ZunaSluzbaInstal_DB").
std::string storedToolPath(const Context &ctx);
// Writes the stored tool (REI_AKTMODULY.ULOHA on ADC_data) to storedToolPath through a
// temporary file; false after an error report (query failed, no row, not writable).
bool writeStoredTool(Context &ctx);
// Whether the tool answers the protocol question (password on standard input, outcome
// by exit code).
bool toolSpeaksProtocol(const std::string &program, const ToolRunner &runner,
                        std::chrono::milliseconds timeout = kToolProtocolTimeout);

// The folder as the tool's last argument: trailing path delimiters removed.
std::string folderArgument(const std::string &CestaSluzba);

// What the hand-over needs besides the context: how the tool runs, and the service manager
// that judges an older tool's outcome (none: the platform's, from the [SERVICE] settings).
struct HandoverEnvironment {
    ToolRunner runner = runTool;
    ServiceManager *manager = nullptr;
    std::chrono::milliseconds protocolTimeout = kToolProtocolTimeout;
};

// Installs and starts the service of the current database (FRei_databaze) when its record
// asks for it. True when the tool reported success (an older tool: when the service runs).
// A failure is reported under the title "Instalace služby", shown also in silent mode.
bool InstalujSluzbu(Context &ctx, const HandoverEnvironment &env = {});
// Removes the service of the current database when it is marked installed; the arguments
// are not used. True when the tool reported success (an older tool: the service is gone).
// A failure is reported under the title "Odinstalovat službu".
bool OdinstalaceSluzby(Context &ctx, const std::string &ServiceName, bool Silent,
                       const HandoverEnvironment &env = {});
// Connects ADC_data to the current database and says so when its service build is too
// old or missing (advisory). False when the connection could not be made.
bool Instal_ZunaSluzbaInstal(Context &ctx);
// Whether a service will be installed during the reinstall of the selected databases.
bool JeInstalaceSluzby(Context &ctx, const std::vector<std::string> &selectedDatabases);

// The record of a database in FSeznamDBZuna by its name (any case); nullptr when absent.
DBZuna *databaseRecord(SetupState &state, const std::string &name);

} // namespace zuna::services
