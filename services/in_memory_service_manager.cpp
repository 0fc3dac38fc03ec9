// The in-memory service manager: the platform's answers, states and errors without a platform.
#include "services/in_memory_service_manager.h"

#include "foundation/text_util.h"
#include "services/service_error_text.h"

namespace zuna::services {

namespace {

// Simulates the service control manager on two maps: services by name and open handles by number.
// Public calls that take a service handle resolve it through serviceOf, and failures leave their
// code for lastError while the call returns false, 0 or nullopt. A start or stop copies the
// service's scripted statuses into the handle, and each queryStatus through that handle moves one
// step along them. Closing a handle jumps to the end of its script and may drop a service marked
// for deletion. The public calls and sleeps lists let a caller check what was asked and in which
// order.
std::string hex(std::uint32_t value)
{
    // The longest result, 0xFFFFFFFF, takes 10 characters and the terminator, so 16 bytes cannot
    // truncate it.
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%X", value);
    return buffer;
}

// Size of one ENUM_SERVICE_STATUSW record with its two UTF-16 names (64-bit layout).
std::size_t recordBytes(const std::string &name, const std::string &displayName)
{
    constexpr std::size_t kFixed = 44;
    return kFixed + 2 * (name.size() + 1) + 2 * (displayName.size() + 1);
}

// The pending states count as active too, so a service that is still starting or stopping cannot
// be started again.
bool isActive(std::uint32_t state)
{
    return state != kServiceStopped;
}

} // namespace

InMemoryServiceManager::InMemoryServiceManager(std::function<void(std::uint32_t)> sleeper)
    : m_sleeper(std::move(sleeper))
{
}

// Returns false so that callers can fail in one statement; those that return a handle or an
// optional discard it with the comma operator.
bool InMemoryServiceManager::fail(std::uint32_t error)
{
    m_lastError = error;
    return false;
}

ServiceHandle InMemoryServiceManager::add(Handle handle)
{
    // Numbers count up from 0x100 and are not reused after a close, so a stale handle is reported
    // as invalid instead of reaching another service. 0 stays free to mean failure.
    const ServiceHandle id = m_next++;
    m_handles.emplace(id, std::move(handle));
    return id;
}

// The pointer goes into the services map and holds until that entry is erased. A service marked
// for deletion is still found, so handles opened earlier keep working on it.
InMemoryServiceManager::Service *InMemoryServiceManager::serviceOf(ServiceHandle handle)
{
    const auto it = m_handles.find(handle);
    if (it == m_handles.end() || it->second.manager) {
        m_lastError = 6; // ERROR_INVALID_HANDLE
        return nullptr;
    }
    const auto found = services.find(it->second.service);
    if (found == services.end()) {
        m_lastError = kErrorServiceDoesNotExist;
        return nullptr;
    }
    return &found->second;
}

ServiceHandle InMemoryServiceManager::openManager(const std::string &machine, std::uint32_t access)
{
    // Recorded before any check, so refused calls appear in the list as well.
    calls.push_back("OpenSCManager " + machine + " " + hex(access));
    if (refuseManager)
        return fail(kErrorAccessDenied), 0;
    // An empty machine name means the local one; otherwise only localMachine is accepted, in any
    // letter case.
    if (!machine.empty() && !equalsNoCase(machine, localMachine))
        return fail(kErrorInvalidComputerName), 0;
    return add(Handle{true, {}, access, {}});
}

ServiceHandle InMemoryServiceManager::openService(ServiceHandle manager, const std::string &name,
                                                  std::uint32_t access)
{
    calls.push_back("OpenService " + name + " " + hex(access));
    if (!m_handles.contains(manager))
        return fail(6), 0;
    const auto found = services.find(name);
    // A service marked for deletion can no longer be opened, although createService still reports
    // its name as existing until the entry is gone.
    if (found == services.end() || found->second.markedForDeletion)
        return fail(kErrorServiceDoesNotExist), 0;
    return add(Handle{false, name, access, {}});
}

ServiceHandle InMemoryServiceManager::createService(ServiceHandle manager, const ServiceCreation &creation)
{
    calls.push_back("CreateService " + creation.serviceName + " " + creation.binaryPathName);
    const auto it = m_handles.find(manager);
    // The handle must have been opened with exactly kScManagerAllAccess; an unknown handle gives
    // the same access error.
    if (it == m_handles.end() || it->second.access != kScManagerAllAccess)
        return fail(kErrorAccessDenied), 0;
    if (services.contains(creation.serviceName))
        return fail(kErrorServiceExists), 0;
    Service service;
    service.displayName = creation.displayName;
    service.binaryPath = creation.binaryPathName;
    service.loadOrderGroup = creation.loadOrderGroup;
    service.serviceType = creation.serviceType;
    service.startType = creation.startType;
    service.afterStart = afterStartOfCreated;
    services.emplace(creation.serviceName, std::move(service));
    return add(Handle{false, creation.serviceName, creation.desiredAccess, {}});
}

bool InMemoryServiceManager::deleteService(ServiceHandle handle)
{
    calls.push_back("DeleteService");
    Service *service = serviceOf(handle);
    if (!service)
        return false;
    // Only marks the service. The entry goes when closeHandle finds it stopped with no other
    // handle open.
    service->markedForDeletion = true;
    return true;
}

bool InMemoryServiceManager::startService(ServiceHandle handle)
{
    calls.push_back("StartService");
    Service *service = serviceOf(handle);
    if (!service)
        return false;
    if (isActive(service->status.dwCurrentState))
        return fail(kErrorServiceAlreadyRunning);
    Handle &h = m_handles[handle];
    // A copy, so the next start replays the whole script. With the default one, the first query
    // reports start pending with checkpoint 1, and the second and later ones report running.
    h.script = service->afterStart;
    if (h.script.empty())
        h.script.push_back({kServiceRunning, 0, 0});
    service->status = {kServiceStartPending, 0, 2000};
    return true;
}

bool InMemoryServiceManager::controlService(ServiceHandle handle, std::uint32_t control, ServiceStatus &status)
{
    calls.push_back("ControlService " + std::to_string(control));
    Service *service = serviceOf(handle);
    if (!service)
        return false;
    // The status is filled in on both refusals, so the caller sees the state that caused them.
    if (service->status.dwCurrentState == kServiceStopped) {
        status = service->status;
        return fail(kErrorServiceNotActive);
    }
    if (service->refuseStop) {
        status = service->status;
        return fail(1061); // ERROR_SERVICE_CANNOT_ACCEPT_CTRL
    }
    Handle &h = m_handles[handle];
    h.script = service->afterStop;
    if (h.script.empty())
        h.script.push_back({kServiceStopped, 0, 0});
    // Unlike a start, a stop takes its first step at once: the default script returns stop pending
    // here and stopped at the next query.
    advance(h, *service);
    status = service->status;
    return true;
}

void InMemoryServiceManager::advance(Handle &handle, Service &service)
{
    if (handle.script.empty())
        return;
    service.status = handle.script.front();
    // The last status is kept, so further queries repeat it instead of running out.
    if (handle.script.size() > 1)
        handle.script.erase(handle.script.begin());
}

bool InMemoryServiceManager::queryStatus(ServiceHandle handle, ServiceStatus &status)
{
    Service *service = serviceOf(handle);
    if (!service)
        return false;
    // Only the handle that requested the change carries a script; a query through another handle
    // reads the current status without moving it.
    advance(m_handles[handle], *service);
    status = service->status;
    return true;
}

std::optional<std::string> InMemoryServiceManager::queryConfig(ServiceHandle handle)
{
    calls.push_back("QueryServiceConfig");
    Service *service = serviceOf(handle);
    if (!service)
        return std::nullopt;
    return service->binaryPath;
}

std::optional<std::vector<std::string>> InMemoryServiceManager::enumerate(ServiceHandle manager,
                                                                                   std::uint32_t type,
                                                                                   std::uint32_t state,
                                                                                   std::size_t bufferBytes)
{
    calls.push_back("EnumServicesStatus " + hex(type) + " " + std::to_string(state));
    if (!m_handles.contains(manager))
        return fail(6), std::nullopt;
    std::vector<std::string> names;
    std::size_t used = 0;
    for (const auto &[name, service] : services) {
        // The type is a bit mask: one shared bit is enough to match.
        if ((service.serviceType & type) == 0)
            continue;
        const bool active = isActive(service.status.dwCurrentState);
        if ((active && !(state & kServiceActive)) || (!active && !(state & kServiceInactive)))
            continue;
        used += recordBytes(name, service.displayName);
        // Stops at the first record that does not fit, and still succeeds. With two 62-byte
        // records and a 100-byte buffer, the second brings the sum to 124, so only the first name
        // is returned.
        if (used > bufferBytes)
            break;
        names.push_back(name);
    }
    return names;
}

bool InMemoryServiceManager::closeHandle(ServiceHandle handle)
{
    const auto it = m_handles.find(handle);
    if (it == m_handles.end())
        return fail(6);
    // Copied because erasing the handle destroys the original, and removeIfDeleted needs the name
    // after that.
    const std::string name = it->second.service;
    // A requested start or stop goes on without anyone watching it.
    if (!it->second.script.empty())
        if (Service *service = serviceOf(handle))
            service->status = it->second.script.back();
    // Must come before removeIfDeleted, which would otherwise count this handle as still open and
    // keep the service.
    m_handles.erase(it);
    removeIfDeleted(name);
    return true;
}

void InMemoryServiceManager::removeIfDeleted(const std::string &name)
{
    const auto found = services.find(name);
    if (found == services.end() || !found->second.markedForDeletion)
        return;
    // A service deleted while running stays listed until a later close finds it stopped.
    if (found->second.status.dwCurrentState != kServiceStopped)
        return;
    for (const auto &[id, handle] : m_handles)
        if (!handle.manager && handle.service == name)
            return;
    services.erase(found);
}

void InMemoryServiceManager::sleep(std::uint32_t milliseconds)
{
    // The request is recorded even without a sleeper, in which case the call returns at once.
    sleeps.push_back(milliseconds);
    if (m_sleeper)
        m_sleeper(milliseconds);
}

std::string InMemoryServiceManager::errorText(std::uint32_t code) const
{
    return serviceErrorText(code);
}

} // namespace zuna::services
