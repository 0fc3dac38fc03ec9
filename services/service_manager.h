// The abstract service manager: exactly the platform calls the service routines make.
// Windows maps them one to one onto the service control manager, Linux onto systemd, the
// tests onto an in-memory manager.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zuna::services {

// Opaque handle of a manager or a service; 0 means failure.
using ServiceHandle = std::uintptr_t;

inline constexpr std::uint32_t SC_MANAGER_ALL_ACCESS = 0xF003F;
inline constexpr std::uint32_t SC_MANAGER_CONNECT = 1;
inline constexpr std::uint32_t SERVICE_ALL_ACCESS = 0xF01FF;
inline constexpr std::uint32_t SERVICE_START_QUERY = 0x0014;
inline constexpr std::uint32_t SERVICE_STOP_QUERY = 0x0024;
inline constexpr std::uint32_t SERVICE_QUERY_CONFIG = 1;
inline constexpr std::uint32_t kServiceTypeOwnInteractive = 0x110;
inline constexpr std::uint32_t SERVICE_WIN32 = 0x30;
inline constexpr std::uint32_t SERVICE_AUTO_START = 2;
inline constexpr std::uint32_t SERVICE_ERROR_NORMAL = 1;
inline constexpr std::uint32_t SERVICE_CONTROL_STOP = 1;
inline constexpr std::uint32_t SERVICE_ACTIVE = 1;
inline constexpr std::uint32_t SERVICE_INACTIVE = 2;
inline constexpr std::uint32_t SERVICE_STATE_ALL = 3;

inline constexpr std::uint32_t SERVICE_STOPPED = 1;
inline constexpr std::uint32_t SERVICE_START_PENDING = 2;
inline constexpr std::uint32_t SERVICE_STOP_PENDING = 3;
inline constexpr std::uint32_t SERVICE_RUNNING = 4;
// Set before any call, so that an operation that fails early ends neither running nor stopped.
inline constexpr std::uint32_t kNoState = 999;

// Size of the one block the service list is enumerated into.
inline constexpr std::size_t kServiceListBufferBytes = 16388;

// System error codes the backends and the routines share.
inline constexpr std::uint32_t ERROR_ACCESS_DENIED = 5;
inline constexpr std::uint32_t ERROR_SERVICE_ALREADY_RUNNING = 1056;
inline constexpr std::uint32_t ERROR_SERVICE_DOES_NOT_EXIST = 1060;
inline constexpr std::uint32_t ERROR_SERVICE_NOT_ACTIVE = 1062;
inline constexpr std::uint32_t ERROR_SERVICE_EXISTS = 1073;
inline constexpr std::uint32_t ERROR_INVALID_NAME = 123;
inline constexpr std::uint32_t ERROR_INVALID_COMPUTERNAME = 1210;
inline constexpr std::uint32_t ERROR_GEN_FAILURE = 31;

// The three fields of the platform's SERVICE_STATUS that the routines read.
struct ServiceStatus {
    std::uint32_t dwCurrentState = kNoState;
    std::uint32_t dwCheckPoint = 0;
    std::uint32_t dwWaitHint = 0;
};

struct ServiceCreation {
    std::string serviceName;
    std::string displayName;
    std::uint32_t desiredAccess = SERVICE_ALL_ACCESS;
    std::uint32_t serviceType = kServiceTypeOwnInteractive;
    std::uint32_t startType = SERVICE_AUTO_START;
    std::uint32_t errorControl = SERVICE_ERROR_NORMAL;
    std::string binaryPathName;
    std::string loadOrderGroup;
};

class ServiceManager {
  public:
    virtual ~ServiceManager() = default;

    // Names are UTF-8; an empty machine name is the local computer.
    virtual ServiceHandle OpenSCManager(const std::string &machine, std::uint32_t access) = 0;
    virtual ServiceHandle OpenService(ServiceHandle manager, const std::string &name, std::uint32_t access) = 0;
    virtual ServiceHandle CreateService(ServiceHandle manager, const ServiceCreation &creation) = 0;
    virtual bool DeleteService(ServiceHandle service) = 0;
    virtual bool StartService(ServiceHandle service) = 0;
    // Also fills status when the service answered, even with a refusal.
    virtual bool ControlService(ServiceHandle service, std::uint32_t control, ServiceStatus &status) = 0;
    virtual bool QueryServiceStatus(ServiceHandle service, ServiceStatus &status) = 0;
    // The binary path of the service's configuration; nothing when it cannot be read.
    virtual std::optional<std::string> QueryServiceConfig(ServiceHandle service) = 0;
    // The service names one enumeration call fits into bufferBytes; nothing on failure.
    virtual std::optional<std::vector<std::string>> EnumServicesStatus(ServiceHandle manager, std::uint32_t type,
                                                                       std::uint32_t state,
                                                                       std::size_t bufferBytes) = 0;
    virtual bool CloseServiceHandle(ServiceHandle handle) = 0;
    virtual void Sleep(std::uint32_t milliseconds) = 0;

    // The error of the last failed call and the system's text for an error code.
    virtual std::uint32_t GetLastError() const = 0;
    virtual std::string errorText(std::uint32_t code) const = 0;
};

} // namespace zuna::services
