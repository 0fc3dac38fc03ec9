// The test program as a Windows service, started by the service control manager.
#pragma once

#include <string>

namespace zuna::test {

// How the service behaves once the manager has started it.
inline constexpr const char *kServiceRuns = "runs";             // running, stops on request
inline constexpr const char *kServiceNeverRuns = "never-runs";  // start pending, no progress
inline constexpr const char *kServiceRefusesStop = "no-stop";   // running, accepts no control
inline constexpr const char *kServiceNeverStops = "stop-hangs"; // stop pending, no progress

// Connects to the service control manager and plays the service; the exit code.
int runServiceRole(const std::string &behaviour);

} // namespace zuna::test
