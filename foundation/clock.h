// Time sources of the core: wall clock for log stamps, steady clock for timings.
#pragma once

#include <chrono>
#include <ctime>

namespace zuna {

class Clock {
public:
    virtual ~Clock() = default;
    virtual std::chrono::system_clock::time_point wallNow() const = 0;
    virtual std::chrono::steady_clock::time_point steadyNow() const = 0;
};

class SystemClock final : public Clock {
public:
    std::chrono::system_clock::time_point wallNow() const override;
    std::chrono::steady_clock::time_point steadyNow() const override;
};

// The clock that production code uses; tests pass their own.
Clock &systemClock();

// The calendar fields of a wall-clock time in the local time zone.
std::tm localCalendar(std::chrono::system_clock::time_point time);

} // namespace zuna
