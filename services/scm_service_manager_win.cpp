// The service control manager API behind the service manager calls.
#include "services/scm_service_manager_win.h"

#include "platform/wide_text_win.h"

#include <vector>

#include <windows.h>

namespace zuna::services {

namespace {

// Passes each service manager call on to the Windows service API, converting names between the
// program's narrow strings and UTF-16 on the way. Handles are the system's own SC_HANDLE values
// cast to ServiceHandle and back, so a null handle becomes the failure value and nothing is
// tracked here. The caller closes each handle it gets through closeHandle. Errors stay in the
// thread's last-error value, so lastError has to be read straight after the failed call, on the
// same thread.
SC_HANDLE sc(ServiceHandle handle)
{
    return reinterpret_cast<SC_HANDLE>(handle);
}

ServiceHandle handleOf(SC_HANDLE handle)
{
    return reinterpret_cast<ServiceHandle>(handle);
}

// Null is how the API is told to use the local machine or no load order group. The pointer borrows
// from text, which must outlive the call that uses it.
const wchar_t *orNull(const std::wstring &text)
{
    return text.empty() ? nullptr : text.c_str();
}

// Copies only the three fields that ServiceStatus users poll on; the service type, accepted
// controls and exit codes are dropped.
void copyStatus(const SERVICE_STATUS &from, ServiceStatus &to)
{
    to.dwCurrentState = from.dwCurrentState;
    to.dwCheckPoint = from.dwCheckPoint;
    to.dwWaitHint = from.dwWaitHint;
}

} // namespace

ServiceHandle ScmServiceManager::openManager(const std::string &machine, std::uint32_t access)
{
    // Held in a variable because orNull returns a pointer into it.
    const std::wstring wideMachine = widen(machine);
    return handleOf(OpenSCManagerW(orNull(wideMachine), nullptr, access));
}

ServiceHandle ScmServiceManager::openService(ServiceHandle manager, const std::string &name, std::uint32_t access)
{
    return handleOf(OpenServiceW(sc(manager), widen(name).c_str(), access));
}

ServiceHandle ScmServiceManager::createService(ServiceHandle manager, const ServiceCreation &creation)
{
    const std::wstring loadOrder = widen(creation.loadOrderGroup);
    // No tag, no dependencies, the local system account without a password.
    return handleOf(CreateServiceW(sc(manager), widen(creation.serviceName).c_str(),
                                   widen(creation.displayName).c_str(), creation.desiredAccess, creation.serviceType,
                                   creation.startType, creation.errorControl, widen(creation.binaryPathName).c_str(),
                                   orNull(loadOrder), nullptr, nullptr, nullptr, nullptr));
}

bool ScmServiceManager::deleteService(ServiceHandle service)
{
    // Windows only marks the service here; it is removed once it has stopped and its open handles
    // are closed.
    return ::DeleteService(sc(service)) != 0;
}

bool ScmServiceManager::startService(ServiceHandle service)
{
    // Success means the start was accepted, not that the service is running; queryStatus shows the
    // progress.
    return StartServiceW(sc(service), 0, nullptr) != 0;
}

bool ScmServiceManager::controlService(ServiceHandle service, std::uint32_t control, ServiceStatus &status)
{
    SERVICE_STATUS platform{};
    const bool ok = ::ControlService(sc(service), control, &platform) != 0;
    // A refused control still fills the status for these errors.
    const DWORD error = ::GetLastError();
    // For other errors the caller's status is left untouched, since the platform has not filled in
    // the structure.
    if (ok || error == ERROR_SERVICE_NOT_ACTIVE || error == ERROR_SERVICE_CANNOT_ACCEPT_CTRL ||
        error == ERROR_INVALID_SERVICE_CONTROL)
        copyStatus(platform, status);
    // Puts the code back for lastError, in case the copying in between changed it.
    SetLastError(error);
    return ok;
}

bool ScmServiceManager::queryStatus(ServiceHandle service, ServiceStatus &status)
{
    SERVICE_STATUS platform{};
    if (!::QueryServiceStatus(sc(service), &platform))
        return false;
    copyStatus(platform, status);
    return true;
}

std::optional<std::string> ScmServiceManager::queryConfig(ServiceHandle service)
{
    DWORD needed = 0;
    // The first call has no buffer and is expected to fail; it is made to learn the size. If
    // needed stays 0, it failed for another reason, such as an invalid handle.
    QueryServiceConfigW(sc(service), nullptr, 0, &needed);
    if (needed == 0)
        return std::nullopt;
    std::vector<unsigned char> block(needed, 0);
    auto *config = reinterpret_cast<QUERY_SERVICE_CONFIGW *>(block.data());
    if (!QueryServiceConfigW(sc(service), config, needed, &needed))
        return std::nullopt;
    // The path pointer leads into block, so the text is converted to a string of its own before
    // block is freed.
    return config->lpBinaryPathName ? narrow(config->lpBinaryPathName) : std::string();
}

std::optional<std::vector<std::string>> ScmServiceManager::enumerate(ServiceHandle manager,
                                                                              std::uint32_t type,
                                                                              std::uint32_t state,
                                                                              std::size_t bufferBytes)
{
    std::vector<unsigned char> buffer(bufferBytes, 0);
    DWORD needed = 0;
    DWORD returned = 0;
    // Starts at the first service. One call is made, so the result holds at most what fits in
    // bufferBytes.
    DWORD resume = 0;
    const bool ok = EnumServicesStatusW(sc(manager), type, state,
                                        reinterpret_cast<ENUM_SERVICE_STATUSW *>(buffer.data()),
                                        static_cast<DWORD>(bufferBytes), &needed, &returned, &resume) != 0;
    // More data than fits: the records that fit are returned all the same.
    if (!ok && ::GetLastError() != ERROR_MORE_DATA)
        return std::nullopt;
    const auto *records = reinterpret_cast<const ENUM_SERVICE_STATUSW *>(buffer.data());
    std::vector<std::string> names;
    // The names lie in the same buffer as the records, and returned counts only complete records.
    for (DWORD i = 0; i < returned; ++i)
        names.push_back(narrow(records[i].lpServiceName));
    return names;
}

bool ScmServiceManager::closeHandle(ServiceHandle handle)
{
    // The same API call closes manager and service handles, so no distinction is needed.
    return ::CloseServiceHandle(sc(handle)) != 0;
}

void ScmServiceManager::sleep(std::uint32_t milliseconds)
{
    ::Sleep(milliseconds);
}

std::uint32_t ScmServiceManager::lastError() const
{
    return ::GetLastError();
}

std::string ScmServiceManager::errorText(std::uint32_t code) const
{
    wchar_t *buffer = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address in buffer, hence
    // the cast of a pointer to the pointer. IGNORE_INSERTS leaves placeholders such as %1 alone,
    // as no arguments are passed for them.
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    // A code without a system text leaves buffer null and gives, for example, "Chyba 4000000";
    // LocalFree accepts the null.
    std::string text = buffer ? narrow(buffer) : "Chyba " + std::to_string(code);
    LocalFree(buffer);
    // System messages usually end in a line break, which would split a line the text is put into.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

} // namespace zuna::services
