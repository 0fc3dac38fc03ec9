// The bounded wait: the platform's wait hint paces the queries, but never unclamped, and
// a service that stops making progress ends the wait instead of holding the caller.
#include "services/service_wait.h"

#include <algorithm>

namespace zuna::services {

std::uint32_t waitPauseMilliseconds(std::uint32_t waitHint)
{
    return std::clamp<std::uint32_t>(waitHint / 10, 1000, 10000);
}

void waitForState(ServiceHost &host, ServiceHandle service, std::uint32_t target, std::uint32_t pending,
                  ServiceStatus &status)
{
    const Clock &clock = host.ctx.clock;
    const auto start = clock.steadyNow();
    auto lastAdvance = start;
    std::uint32_t checkPoint = status.dwCheckPoint;
    while (status.dwCurrentState != target) {
        if (status.dwCurrentState != pending)
            return;
        const auto now = clock.steadyNow();
        if (now - start >= host.waitCap)
            return;
        if (now - lastAdvance > std::chrono::milliseconds(status.dwWaitHint))
            return;
        host.manager.sleep(waitPauseMilliseconds(status.dwWaitHint));
        if (!host.manager.queryStatus(service, status))
            return;
        if (status.dwCheckPoint < checkPoint)
            return;
        if (status.dwCheckPoint > checkPoint) {
            checkPoint = status.dwCheckPoint;
            lastAdvance = clock.steadyNow();
        }
    }
}

} // namespace zuna::services
