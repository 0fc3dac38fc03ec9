// The bounded wait of a pending start or stop.
#pragma once

#include "services/service_control.h"

namespace zuna::services {

// Waits while the service is pending towards target. Ends when the target is reached, when
// the state settles elsewhere, when a status query fails, when the check point goes back or
// does not advance for longer than the wait hint, or when the host's overall cap has passed.
// status holds the last state read.
void waitForState(ServiceHost &host, ServiceHandle service, std::uint32_t target, std::uint32_t pending,
                  ServiceStatus &status);

} // namespace zuna::services
