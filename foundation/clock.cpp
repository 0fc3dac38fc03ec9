// System clock implementation.
#include "foundation/clock.h"

namespace zuna {

// Reads the system's wall and steady clocks and breaks a wall time into local calendar fields,
// using the reentrant conversion calls, which fill a caller's struct instead of a shared buffer.
std::chrono::system_clock::time_point SystemClock::wallNow() const
{
    return std::chrono::system_clock::now();
}

std::chrono::steady_clock::time_point SystemClock::steadyNow() const
{
    return std::chrono::steady_clock::now();
}

std::tm localCalendar(std::chrono::system_clock::time_point time)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    return local;
}

Clock &systemClock()
{
    static SystemClock clock; // stateless
    return clock;
}

} // namespace zuna
