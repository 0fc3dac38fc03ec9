// The service role: StartServiceCtrlDispatcherW, status reports and the stop control.
#include "tests/windows/service_role.h"

#include <windows.h>

namespace zuna::test {
namespace {

// The dispatcher calls serviceMain without a context of ours: the behaviour and the handles
// it needs are kept here for this one process.
struct ServiceProcess {
    std::string behaviour;
    SERVICE_STATUS_HANDLE statusHandle = nullptr;
    HANDLE stopRequested = nullptr;
};

ServiceProcess &process()
{
    static ServiceProcess state;
    return state;
}

void report(DWORD state, DWORD controlsAccepted, DWORD checkPoint, DWORD waitHint)
{
    SERVICE_STATUS status{};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = state;
    status.dwControlsAccepted = controlsAccepted;
    status.dwCheckPoint = checkPoint;
    status.dwWaitHint = waitHint;
    SetServiceStatus(process().statusHandle, &status);
}

DWORD WINAPI controlHandler(DWORD control, DWORD, void *, void *)
{
    if (control == SERVICE_CONTROL_STOP && process().behaviour == kServiceNeverStops) {
        report(SERVICE_STOP_PENDING, 0, 1, 200);
        return NO_ERROR;
    }
    if (control == SERVICE_CONTROL_STOP) {
        report(SERVICE_STOP_PENDING, 0, 1, 5000);
        SetEvent(process().stopRequested);
        return NO_ERROR;
    }
    return control == SERVICE_CONTROL_INTERROGATE ? NO_ERROR : ERROR_CALL_NOT_IMPLEMENTED;
}

void WINAPI serviceMain(DWORD, wchar_t **)
{
    ServiceProcess &self = process();
    self.statusHandle = RegisterServiceCtrlHandlerExW(L"", controlHandler, nullptr);
    if (!self.statusHandle)
        return;
    self.stopRequested = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (self.behaviour == kServiceNeverRuns) {
        // A short hint and a check point that never moves: the caller's wait must give up.
        report(SERVICE_START_PENDING, SERVICE_ACCEPT_STOP, 1, 200);
    } else {
        report(SERVICE_START_PENDING, 0, 1, 2000);
        report(SERVICE_RUNNING, self.behaviour == kServiceRefusesStop ? 0 : SERVICE_ACCEPT_STOP, 0, 0);
    }
    // The test ends a service that takes no stop by ending its process; a minute is the
    // bound of a forgotten one.
    WaitForSingleObject(self.stopRequested, 60000);
    report(SERVICE_STOPPED, 0, 0, 0);
}

} // namespace

int runServiceRole(const std::string &behaviour)
{
    process().behaviour = behaviour;
    wchar_t name[] = L"";
    SERVICE_TABLE_ENTRYW table[] = {{name, serviceMain}, {nullptr, nullptr}};
    return StartServiceCtrlDispatcherW(table) ? 0 : 1;
}

} // namespace zuna::test
