// Version scripts of the install database and the version table T09VERZE of the product
// database: one applied version per kind.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace zuna {
struct Context;
}

namespace zuna::engine {

// Kinds of T09VERZE (poradi).
inline constexpr int kBeforeScripts = 1;
inline constexpr int kAfterScripts = 2;
inline constexpr int kEndScripts = 3;
inline constexpr int kSampleTables = 4;

// A date-time as days since 30 December 1899 with the time of day as the fraction, in the
// local time zone.
double dateTimeValue(std::chrono::system_clock::time_point time);
// An SQL expression for the day of x: the cast of 'yyyymmdd' below 1 January 3000, the cast
// of 1 January 3000 from then on, "-2 " for x <= 0.
std::string _PrevodDatumuSQL(double x);

// The statement that replaces the kind's row of T09VERZE with (version, today).
std::string versionRecordStatement(Context &ctx, int kind, std::int64_t version);
// Records a version for a kind (the sample tables use kind 4).
void ZmenaVerze(Context &ctx, int kind, std::int64_t version);

// Runs the scripts of one kind (1 before, 2 after, any other end) newer than the kind's
// recorded version, advancing the progress between from and to. When the recorded version
// or the database's level cannot be read nothing runs and the failure is reported. False
// when a script's connection failed: this database's reinstall ends.
[[nodiscard]] bool RunScript(Context &ctx, int kind, int from, int to);

} // namespace zuna::engine
