// One run of the service installer tool: build stamp, arguments, the action inside one
// error handler, and the exit code.
#pragma once

#include "foundation/clock.h"
#include "foundation/db_connection.h"
#include "services/service_manager.h"

#include <chrono>
#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace zuna::installer {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1; // the action did not reach its aim
inline constexpr int kExitUsage = 2;   // no known switch: the help was shown

struct ToolEnvironment {
    DbConnectionFactory &connections;
    // The service manager; none: the platform's, made from the [SERVICE] settings.
    services::ServiceManager *manager = nullptr;
    const Clock &clock = systemClock();
    std::string programFolder; // setupzuna.local.ini beside the tool: [ODBC], [SERVICE]
    // Shows the help in a window (Windows); empty: the help goes to standard output.
    std::function<void(const std::string &)> helpWindow;
};

// Runs one action; arguments without the program name; in supplies the password for "-".
int runServiceInstaller(const std::vector<std::string> &arguments, std::istream &in, std::ostream &out,
                        ToolEnvironment &env);

} // namespace zuna::installer
