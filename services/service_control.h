// The service operations of both programs: install, remove, start, stop, locate and list
// services through a service manager, and the message routine they report through.
#pragma once

#include "foundation/context.h"
#include "foundation/ui_port.h"
#include "services/service_manager.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zuna::services {

// Overall bound of one start or stop wait when the settings name none.
inline constexpr std::chrono::seconds kDefaultWaitCap{300};

// What the operations work with. The setup program writes trace lines and message boxes,
// the console tool only console lines (its UI port writes each message as a line).
struct ServiceHost {
    Context &ctx;
    ServiceManager &manager;
    bool setupProgram = false;
    std::chrono::milliseconds waitCap = kDefaultWaitCap;
    // Why the last start or stop did not reach its state (the manager's error text, or the
    // state the service was left in); empty after a success.
    std::string lastFailure = {};
};

// The single exit of the operations' texts: a console line in the tool, a dialog in the
// window program (both through the UI port).
void DisplayMessage(Context &ctx, std::string_view msg, MsgDlgType type);

// Registers a service that starts with the system under the local system account. True when
// it was created; a failure is reported with the manager's reason, a success only when not
// Silent (the tool says so itself once the service runs).
bool InstalaceSluzby(ServiceHost &host, const std::string &ServiceName, const std::string &DisplayName,
                     const std::string &LoadOrder, const std::string &FileName, bool Silent);
// Sends the stop control and marks the service for deletion; true when it was marked.
bool OdstraneniSluzby(ServiceHost &host, const std::string &ServiceName);
// True when the service reached the running (stopped) state within the bounded wait;
// otherwise host.lastFailure says why.
bool StartSluzby(ServiceHost &host, const std::string &sMachine, const std::string &sService);
bool StopSluzby(ServiceHost &host, const std::string &sMachine, const std::string &sService);
// The registered program path; empty when the service or its configuration cannot be read.
std::string CestaSluzby(ServiceHost &host, const std::string &strMachine, const std::string &strServiceName);
// Appends the names of the services of that type and state; false when the manager could
// not be opened or the enumeration failed.
bool SeznamSluzeb(ServiceHost &host, const std::string &sMachine, std::uint32_t dwServiceType,
                  std::uint32_t dwServiceState, std::vector<std::string> &slServicesList);

// The pause between two status queries: a tenth of the wait hint, within 1 to 10 seconds.
std::uint32_t waitPauseMilliseconds(std::uint32_t waitHint);

} // namespace zuna::services
