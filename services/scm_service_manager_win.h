// The service manager on Windows: the service control manager API, one call for one call.
#pragma once

#include "services/service_manager.h"

namespace zuna::services {

// Carries the calls of the abstract manager over to the Windows service control manager. A caller
// opens the manager first, passes that handle to open, create or enumerate services, and gives
// each handle back through closeHandle. Failure shows as 0, false or an empty optional, and its
// reason has to be fetched through lastError before another failing call replaces it.
class ScmServiceManager final : public ServiceManager {
  public:
    ServiceHandle openManager(const std::string &machine, std::uint32_t access) override;
    ServiceHandle openService(ServiceHandle manager, const std::string &name, std::uint32_t access) override;
    ServiceHandle createService(ServiceHandle manager, const ServiceCreation &creation) override;
    bool deleteService(ServiceHandle service) override;
    bool startService(ServiceHandle service) override;
    bool controlService(ServiceHandle service, std::uint32_t control, ServiceStatus &status) override;
    bool queryStatus(ServiceHandle service, ServiceStatus &status) override;
    std::optional<std::string> queryConfig(ServiceHandle service) override;
    std::optional<std::vector<std::string>> enumerate(ServiceHandle manager, std::uint32_t type,
                                                               std::uint32_t state,
                                                               std::size_t bufferBytes) override;
    bool closeHandle(ServiceHandle handle) override;
    // Waiting goes through the manager as well, so a backend without real services can let time
    // pass in its own way.
    void sleep(std::uint32_t milliseconds) override;
    std::uint32_t lastError() const override;
    std::string errorText(std::uint32_t code) const override;
};

} // namespace zuna::services
