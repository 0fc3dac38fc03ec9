// The service operations over the abstract manager. Every operation closes the handles it
// opened before it returns.
#include "services/service_control.h"

#include "foundation/trace_log.h"
#include "services/service_wait.h"

namespace zuna::services {

namespace {

// Closes a handle when the operation leaves, whichever way it leaves.
class HandleGuard {
  public:
    // Takes over the closing of the handle. A handle of 0 is accepted, so a caller may guard the
    // result of an open before testing it.
    HandleGuard(ServiceManager &manager, ServiceHandle handle) : m_manager(manager), m_handle(handle) {}
    ~HandleGuard()
    {
        // 0 is a failed open and leaves nothing to close.
        if (m_handle != 0)
            m_manager.closeHandle(m_handle);
    }
    // A copy would close the same handle a second time.
    HandleGuard(const HandleGuard &) = delete;
    HandleGuard &operator=(const HandleGuard &) = delete;

  private:
    // Held by reference: the manager must outlive the guard.
    ServiceManager &m_manager;
    ServiceHandle m_handle;
};

// Writes only for the setup program; for the console tool the call does nothing.
void trace(ServiceHost &host, const std::string &text)
{
    if (host.setupProgram)
        _log(host.ctx, text, "9");
}

// A message box of the platform: on top and task-modal in the window program, a console
// line in the tool.
void messageBox(ServiceHost &host, const std::string &text, const std::string &caption, MsgDlgType type)
{
    MessageRequest request;
    request.text = text;
    request.caption = caption;
    request.type = type;
    host.ctx.ui.showMessage(request);
}

// Call it right after the failing call, since the manager keeps just the error of the last failed
// one.
std::string lastErrorText(ServiceHost &host)
{
    return host.manager.errorText(host.manager.lastError());
}

// Words the state for lastFailure. A number without a case is shown as it is, so kNoState gives
// "stav 999".
std::string stateText(std::uint32_t state)
{
    switch (state) {
    case kServiceStopped:
        return "zastavena";
    case kServiceStartPending:
        return "spouští se";
    case kServiceStopPending:
        return "zastavuje se";
    case kServiceRunning:
        return "běží";
    default:
        return "stav " + std::to_string(state);
    }
}

// Start and stop share everything but the rights, the request and the target state.
enum class Transition { Start, Stop };

// Makes one attempt: opens the manager, then the service, sends the request, waits and compares
// the state reached with the target. Each failing path leaves its reason in host.lastFailure. The
// guards are destroyed in reverse order, so the service handle is closed before the manager
// handle.
bool changeStateOnce(ServiceHost &host, const std::string &sMachine, const std::string &sService, Transition transition)
{
    ServiceStatus status;
    // 999 equals neither target state. If it is still there after a refused stop, the service
    // delivered no status at all.
    status.dwCurrentState = kNoState;
    const bool starting = transition == Transition::Start;
    const ServiceHandle manager = host.manager.openManager(sMachine, kScManagerConnect);
    // The comma expression stores the text first and then returns false. The text is therefore
    // read before any guard closes a handle, which could disturb the last error.
    if (manager == 0)
        return host.lastFailure = lastErrorText(host), false;
    HandleGuard managerGuard(host.manager, manager);
    // Both masks contain the query right 0x0004; start adds 0x0010 and stop adds 0x0020, so the
    // account needs no more rights than the transition uses.
    const ServiceHandle service =
        host.manager.openService(manager, sService, starting ? kServiceStartQuery : kServiceStopQuery);
    if (service == 0)
        return host.lastFailure = lastErrorText(host), false;
    HandleGuard serviceGuard(host.manager, service);
    const std::uint32_t target = starting ? kServiceRunning : kServiceStopped;
    if (starting) {
        // startService delivers no status, so a query has to supply the first one for the wait.
        // Unlike in the stop branch, a refused start ends the attempt at once, whatever state the
        // service is in.
        if (!host.manager.startService(service) || !host.manager.queryStatus(service, status))
            return host.lastFailure = lastErrorText(host), false;
        waitForState(host, service, target, kServiceStartPending, status);
    } else {
        // A refused stop still reports the service's status: an already stopped service is a success.
        if (!host.manager.controlService(service, kServiceControlStop, status) && status.dwCurrentState == kNoState)
            return host.lastFailure = lastErrorText(host), false;
        waitForState(host, service, target, kServiceStopPending, status);
    }
    // The verdict comes from the status, not from the wait. A stop that leaves the service at 3
    // (kServiceStopPending) returns false, with "zastavuje se" at the end of lastFailure.
    if (status.dwCurrentState == target)
        return true;
    host.lastFailure = "služba nedosáhla požadovaného stavu, její stav: " + stateText(status.dwCurrentState);
    return false;
}

bool changeState(ServiceHost &host, const std::string &sMachine, const std::string &sService, Transition transition)
{
    // changeStateOnce writes lastFailure only when it fails, so the reason of an earlier attempt
    // must be cleared here for a success to leave it empty.
    host.lastFailure.clear();
    return changeStateOnce(host, sMachine, sService, transition);
}

} // namespace

// Sets no caption, unlike messageBox above. The text is copied into the request, so msg need not
// outlive the call.
void DisplayMessage(Context &ctx, std::string_view msg, MsgDlgType type)
{
    _trace(ctx, "Z DisplayMessage", "9");
    MessageRequest request;
    request.text = std::string(msg);
    request.type = type;
    ctx.ui.showMessage(request);
    _trace(ctx, "K DisplayMessage", "9");
}

bool InstalaceSluzby(ServiceHost &host, const std::string &ServiceName, const std::string &DisplayName,
                     const std::string &LoadOrder, const std::string &FileName, bool Silent)
{
    trace(host, "Z TFrm_srvMain.InstalaceSluzby");
    // The empty machine name selects the local computer. Creating a service needs more than the
    // connect right that start and stop ask for.
    const ServiceHandle manager = host.manager.openManager("", kScManagerAllAccess);
    if (manager == 0) {
        messageBox(host, "Chyba při otevření SC Manager\r\n" + lastErrorText(host), ServiceName, MsgDlgType::Error);
        return false;
    }
    bool created = false;
    {
        // The inner block ends the guard's life, so the manager handle is closed before the
        // closing trace line is written.
        HandleGuard managerGuard(host.manager, manager);
        // Fields not set here keep the defaults of ServiceCreation, among them automatic start and
        // full access to the new service.
        ServiceCreation creation;
        creation.serviceName = ServiceName;
        creation.displayName = DisplayName;
        creation.binaryPathName = FileName;
        creation.loadOrderGroup = LoadOrder;
        const ServiceHandle service = host.manager.createService(manager, creation);
        // The result is kept as a flag because the service handle itself is closed a few lines
        // below.
        created = service != 0;
        if (!created) {
            DisplayMessage(host.ctx, "Nelze provést instalaci služby " + DisplayName + " " + lastErrorText(host),
                           MsgDlgType::Error);
        } else {
            host.manager.closeHandle(service);
            // Silent suppresses just this success message; both failure messages are shown
            // regardless.
            if (!Silent)
                messageBox(host, "Služba " + ServiceName + " se nainstalovala a spustila", ServiceName,
                           MsgDlgType::Information);
        }
    }
    trace(host, "K TFrm_srvMain.InstalaceSluzby");
    return created;
}

bool OdstraneniSluzby(ServiceHost &host, const std::string &ServiceName)
{
    const ServiceHandle manager = host.manager.openManager("", kScManagerAllAccess);
    if (manager == 0)
        return false;
    HandleGuard managerGuard(host.manager, manager);
    const ServiceHandle service = host.manager.openService(manager, ServiceName, kServiceAllAccess);
    // Guarded before the test for 0, which the guard tolerates. Being declared second, it closes
    // the service before the manager.
    HandleGuard serviceGuard(host.manager, service);
    bool deleted = false;
    if (service != 0) {
        ServiceStatus status;
        // The result is ignored on purpose of the flow: a service that is not running refuses the
        // stop but can still be deleted. There is no wait either, as Windows keeps a service
        // marked for deletion until it has stopped and its handles are closed.
        host.manager.controlService(service, kServiceControlStop, status);
        deleted = host.manager.deleteService(service);
    }
    if (!deleted) {
        // The last error here belongs to the failed open or the failed delete, and it is read
        // while both guards still hold their handles.
        DisplayMessage(host.ctx, "Nelze provést odinstalaci služby " + ServiceName + " " + lastErrorText(host),
                       MsgDlgType::Error);
        return false;
    }
    DisplayMessage(host.ctx, "Služba " + ServiceName + " je odinstalována!", MsgDlgType::Information);
    return true;
}

bool StartSluzby(ServiceHost &host, const std::string &sMachine, const std::string &sService)
{
    trace(host, "Z TFrm_srvMain.StartSluzby sMachine: " + sMachine + " sService: " + sService);
    // The result is kept so that the closing trace line is written after a failure too.
    const bool running = changeState(host, sMachine, sService, Transition::Start);
    trace(host, "K TFrm_srvMain.StartSluzby");
    return running;
}

bool StopSluzby(ServiceHost &host, const std::string &sMachine, const std::string &sService)
{
    trace(host, "Z TFrm_srvMain.StopSluzby sMachine: " + sMachine + " sService " + sService);
    // Same path as StartSluzby with the other transition; a service already stopped counts as
    // success if its refusal carries that state.
    const bool stopped = changeState(host, sMachine, sService, Transition::Stop);
    trace(host, "K TFrm_srvMain.StopSluzby");
    return stopped;
}

std::string CestaSluzby(ServiceHost &host, const std::string &strMachine, const std::string &strServiceName)
{
    trace(host, "Z TFrm_srvMain.CestaSluzby strMachine:" + strMachine + "StrServiceName " + strServiceName);
    // Stays empty through every failure, so a caller cannot tell a missing service from an
    // unreadable configuration.
    std::string path;
    const ServiceHandle manager = host.manager.openManager(strMachine, kScManagerConnect);
    if (manager != 0) {
        HandleGuard managerGuard(host.manager, manager);
        const ServiceHandle service = host.manager.openService(manager, strServiceName, kServiceQueryConfig);
        HandleGuard serviceGuard(host.manager, service);
        if (service != 0)
            path = host.manager.queryConfig(service).value_or("");
    }
    trace(host, "K TFrm_srvMain.CestaSluzby");
    return path;
}

bool SeznamSluzeb(ServiceHost &host, const std::string &sMachine, std::uint32_t dwServiceType,
                  std::uint32_t dwServiceState, std::vector<std::string> &slServicesList)
{
    trace(host, "Z TFrm_srvMain.SeznamSluzeb");
    bool listed = false;
    const ServiceHandle manager = host.manager.openManager(sMachine, kScManagerAllAccess);
    if (manager != 0) {
        HandleGuard managerGuard(host.manager, manager);
        // One call with one block of 16388 bytes: names that do not fit into it are not fetched by
        // a second call.
        const auto names =
            host.manager.enumerate(manager, dwServiceType, dwServiceState, kServiceListBufferBytes);
        if (names) {
            // Appends behind what the caller's list already holds and leaves it untouched on
            // failure. An empty result still counts as listed.
            slServicesList.insert(slServicesList.end(), names->begin(), names->end());
            listed = true;
        }
    }
    trace(host, "K TFrm_srvMain.SeznamSluzeb");
    return listed;
}

} // namespace zuna::services
