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

inline constexpr std::uint32_t kScManagerAllAccess = 0xF003F;
inline constexpr std::uint32_t kScManagerConnect = 1;
inline constexpr std::uint32_t kServiceAllAccess = 0xF01FF;
inline constexpr std::uint32_t kServiceStartQuery = 0x0014;
inline constexpr std::uint32_t kServiceStopQuery = 0x0024;
inline constexpr std::uint32_t kServiceQueryConfig = 1;
inline constexpr std::uint32_t kServiceTypeOwnInteractive = 0x110;
inline constexpr std::uint32_t kServiceWin32 = 0x30;
inline constexpr std::uint32_t kServiceAutoStart = 2;
inline constexpr std::uint32_t kServiceErrorNormal = 1;
inline constexpr std::uint32_t kServiceControlStop = 1;
inline constexpr std::uint32_t kServiceActive = 1;
inline constexpr std::uint32_t kServiceInactive = 2;
inline constexpr std::uint32_t kServiceStateAll = 3;

inline constexpr std::uint32_t kServiceStopped = 1;
inline constexpr std::uint32_t kServiceStartPending = 2;
inline constexpr std::uint32_t kServiceStopPending = 3;
inline constexpr std::uint32_t kServiceRunning = 4;
// Set before any call, so that an operation that fails early ends neither running nor stopped.
inline constexpr std::uint32_t kNoState = 999;

// Size of the one block the service list is enumerated into.
inline constexpr std::size_t kServiceListBufferBytes = 16388;

// System error codes the backends and the routines share.
inline constexpr std::uint32_t kErrorAccessDenied = 5;
inline constexpr std::uint32_t kErrorServiceAlreadyRunning = 1056;
inline constexpr std::uint32_t kErrorServiceDoesNotExist = 1060;
inline constexpr std::uint32_t kErrorServiceNotActive = 1062;
inline constexpr std::uint32_t kErrorServiceExists = 1073;
inline constexpr std::uint32_t kErrorInvalidName = 123;
inline constexpr std::uint32_t kErrorInvalidComputerName = 1210;
inline constexpr std::uint32_t kErrorGenFailure = 31;

// The three fields of the platform's SERVICE_STATUS that the routines read.
struct ServiceStatus {
    std::uint32_t dwCurrentState = kNoState;
    std::uint32_t dwCheckPoint = 0;
    std::uint32_t dwWaitHint = 0;
};

struct ServiceCreation {
    std::string serviceName;
    std::string displayName;
    std::uint32_t desiredAccess = kServiceAllAccess;
    std::uint32_t serviceType = kServiceTypeOwnInteractive;
    std::uint32_t startType = kServiceAutoStart;
    std::uint32_t errorControl = kServiceErrorNormal;
    std::string binaryPathName;
    std::string loadOrderGroup;
};

class ServiceManager {
  public:
    virtual ~ServiceManager() = default;

    // Names are UTF-8; an empty machine name is the local computer.
    virtual ServiceHandle openManager(const std::string &machine, std::uint32_t access) = 0;
    virtual ServiceHandle openService(ServiceHandle manager, const std::string &name, std::uint32_t access) = 0;
    virtual ServiceHandle createService(ServiceHandle manager, const ServiceCreation &creation) = 0;
    virtual bool deleteService(ServiceHandle service) = 0;
    virtual bool startService(ServiceHandle service) = 0;
    // Also fills status when the service answered, even with a refusal.
    virtual bool controlService(ServiceHandle service, std::uint32_t control, ServiceStatus &status) = 0;
    virtual bool queryStatus(ServiceHandle service, ServiceStatus &status) = 0;
    // The binary path of the service's configuration; nothing when it cannot be read.
    virtual std::optional<std::string> queryConfig(ServiceHandle service) = 0;
    // The service names one enumeration call fits into bufferBytes; nothing on failure.
    virtual std::optional<std::vector<std::string>> enumerate(ServiceHandle manager, std::uint32_t type,
                                                                       std::uint32_t state,
                                                                       std::size_t bufferBytes) = 0;
    virtual bool closeHandle(ServiceHandle handle) = 0;
    virtual void sleep(std::uint32_t milliseconds) = 0;

    // The error of the last failed call and the system's text for an error code.
    virtual std::uint32_t lastError() const = 0;
    virtual std::string errorText(std::uint32_t code) const = 0;
};

} // namespace zuna::services
