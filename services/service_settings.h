// The service settings that are ours to store ([SERVICE] of setupzuna.local.ini) and the
// platform's service manager made from them.
#pragma once

#include "foundation/context.h"
#include "services/service_control.h"
#include "platform/zip_memory.h"
#include "services/service_manager.h"

#include <chrono>
#include <memory>
#include <string>

namespace zuna::services {

struct ServiceSettings {
    std::string systemctl;  // [SERVICE] Systemctl; "systemctl" when empty
    std::string unitFolder; // [SERVICE] UnitFolder; "/etc/systemd/system" when empty
    std::chrono::milliseconds waitCap = kDefaultWaitCap; // [SERVICE] WaitCapSeconds
    // [SERVICE] ModuleFileLimitMB, ModulesTotalLimitMB: the unpacked service modules.
    ZipLimits moduleLimits;
};

ServiceSettings serviceSettings(const Context &ctx);

// The service control manager on Windows, systemd elsewhere.
std::unique_ptr<ServiceManager> makeServiceManager(const ServiceSettings &settings);

} // namespace zuna::services
