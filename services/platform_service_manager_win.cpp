// The service manager of Windows: the service control manager.
#include "services/scm_service_manager_win.h"
#include "services/service_settings.h"

namespace zuna::services {

std::unique_ptr<ServiceManager> makeServiceManager(const ServiceSettings &)
{
    return std::make_unique<ScmServiceManager>();
}

} // namespace zuna::services
