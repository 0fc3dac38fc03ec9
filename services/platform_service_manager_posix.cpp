// The service manager of POSIX systems: systemd.
#include "services/service_settings.h"
#include "services/systemd_service_manager.h"

namespace zuna::services {

std::unique_ptr<ServiceManager> makeServiceManager(const ServiceSettings &settings)
{
    return std::make_unique<SystemdServiceManager>(SystemdSettings{settings.systemctl, settings.unitFolder});
}

} // namespace zuna::services
