// The service manager on Linux: systemd through systemctl, every call an argument vector.
#pragma once

#include "services/service_manager.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace zuna::services {

// Declares a service manager that keeps its open handles in a map and reaches systemd by running a
// configured program. A caller opens a manager, uses its number to open, create or list services,
// and closes each number itself. Failing calls leave their code and detail in members shared by
// all handles, so the error should be read before the next call.
struct SystemdSettings {
    std::string systemctl = "systemctl";
    std::string unitFolder = "/etc/systemd/system";
};

class SystemdServiceManager final : public ServiceManager {
  public:
    // Sleeps go to sleeper when given (tests), else the thread sleeps.
    explicit SystemdServiceManager(SystemdSettings settings, std::function<void(std::uint32_t)> sleeper = {});

    ServiceHandle openManager(const std::string &machine, std::uint32_t access) override;
    ServiceHandle openService(ServiceHandle manager, const std::string &name, std::uint32_t access) override;
    ServiceHandle createService(ServiceHandle manager, const ServiceCreation &creation) override;
    bool deleteService(ServiceHandle service) override;
    bool startService(ServiceHandle service) override;
    bool controlService(ServiceHandle service, std::uint32_t control, ServiceStatus &status) override;
    bool queryStatus(ServiceHandle service, ServiceStatus &status) override;
    std::optional<std::string> queryConfig(ServiceHandle service) override;
    // The type is accepted for the interface's sake; state and bufferBytes decide what is
    // returned.
    std::optional<std::vector<std::string>> enumerate(ServiceHandle manager, std::uint32_t type,
                                                               std::uint32_t state,
                                                               std::size_t bufferBytes) override;
    bool closeHandle(ServiceHandle handle) override;
    void sleep(std::uint32_t milliseconds) override;
    std::uint32_t lastError() const override { return m_lastError; }
    std::string errorText(std::uint32_t code) const override;

  private:
    // The last job queued through this handle. Another handle to the same unit does not see it and
    // reports the bare systemd state.
    enum class Request { None, Start, Stop };
    struct Handle {
        bool manager = false;
        // For a manager, createService demands full access here.
        std::uint32_t access = 0;
        std::string unit; // escaped name + ".service"
        Request request = Request::None;
    };
    struct Answer {
        // False when the program could not be run or exited with an error; out may hold text in
        // the second case.
        bool ok = false;
        std::string out;
    };

    Answer systemctl(const std::vector<std::string> &arguments);
    std::optional<std::string> activeState(const std::string &unit);
    Handle *serviceHandle(ServiceHandle handle);
    ServiceHandle add(Handle handle);
    bool fail(std::uint32_t code, std::string detail = {});
    std::string unitPath(const std::string &unit) const;

    SystemdSettings m_settings;
    std::function<void(std::uint32_t)> m_sleeper;
    std::map<ServiceHandle, Handle> m_handles;
    ServiceHandle m_next = 1;
    std::uint32_t m_lastError = 0;
    std::string m_lastDetail;
};

} // namespace zuna::services
