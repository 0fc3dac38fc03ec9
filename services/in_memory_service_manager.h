// A service manager that keeps its services in memory and reports the platform's states:
// the backend of the tests of both programs.
#pragma once

#include "services/service_manager.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace zuna::services {

class InMemoryServiceManager final : public ServiceManager {
  public:
    struct Service {
        std::string displayName;
        std::string binaryPath;
        std::string loadOrderGroup;
        std::uint32_t serviceType = kServiceTypeOwnInteractive;
        std::uint32_t startType = kServiceAutoStart;
        ServiceStatus status{kServiceStopped, 0, 0};
        // What the status queries report after a start or a stop, one per query; the last
        // one stays. Empty: the target is reached at once.
        std::vector<ServiceStatus> afterStart{{kServiceStartPending, 1, 2000}, {kServiceRunning, 0, 0}};
        std::vector<ServiceStatus> afterStop{{kServiceStopPending, 1, 2000}, {kServiceStopped, 0, 0}};
        bool refuseStop = false; // the stop control is refused and the service keeps running
        bool markedForDeletion = false;
    };

    // Sleeps are handed to this function (tests advance their clock there).
    explicit InMemoryServiceManager(std::function<void(std::uint32_t)> sleeper = {});

    // The services by name (names compared as given; the platform ignores case).
    std::map<std::string, Service> services;
    bool refuseManager = false;      // OpenSCManager fails with access denied
    // What a service made by createService reports after its starts.
    std::vector<ServiceStatus> afterStartOfCreated{{kServiceStartPending, 1, 2000}, {kServiceRunning, 0, 0}};
    std::string localMachine = "ZUNASRV";
    std::vector<std::string> calls;  // "OpenSCManager <machine> <access>", ...
    std::vector<std::uint32_t> sleeps;
    int openHandles() const { return static_cast<int>(m_handles.size()); }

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
    void sleep(std::uint32_t milliseconds) override;
    std::uint32_t lastError() const override { return m_lastError; }
    std::string errorText(std::uint32_t code) const override;

  private:
    struct Handle {
        bool manager = false;
        std::string service;
        std::uint32_t access = 0;
        std::vector<ServiceStatus> script; // statuses still to report
    };
    Service *serviceOf(ServiceHandle handle);
    bool fail(std::uint32_t error);
    ServiceHandle add(Handle handle);
    void advance(Handle &handle, Service &service);
    void removeIfDeleted(const std::string &name);

    std::function<void(std::uint32_t)> m_sleeper;
    std::map<ServiceHandle, Handle> m_handles;
    ServiceHandle m_next = 0x100;
    std::uint32_t m_lastError = 0;
};

} // namespace zuna::services
