// System clock implementation.
#include "foundation/clock.h"

namespace zuna {

std::chrono::system_clock::time_point SystemClock::wallNow() const
{
    return std::chrono::system_clock::now();
}

std::chrono::steady_clock::time_point SystemClock::steadyNow() const
{
    return std::chrono::steady_clock::now();
}

Clock &systemClock()
{
    static SystemClock clock; // stateless
    return clock;
}

} // namespace zuna
