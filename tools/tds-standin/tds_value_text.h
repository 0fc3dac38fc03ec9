// The texts of fixture values read as the exact values SQL Server stores.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zuna::standin {

// Decimals of up to 38 digits need 128 bits (GCC's extension type).
__extension__ typedef unsigned __int128 Magnitude;

std::optional<std::int64_t> wholeValue(std::string_view text);

struct Scaled {
    bool negative = false;
    Magnitude magnitude = 0;
};

// "-123.45" at scale 4 gives 1234500, negative. More fraction digits than the scale are
// refused (a fixture must mean an exact value).
std::optional<Scaled> scaledValue(std::string_view text, int scale);

// Days from 0001-01-01 of a proleptic Gregorian date.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d);

struct Moment {
    std::int64_t days = 0;       // since 0001-01-01
    std::int64_t ticks100ns = 0; // since midnight
};

// "yyyy-mm-dd", "yyyy-mm-dd hh:mm:ss", "yyyy-mm-dd hh:mm:ss.fffffff" (T allowed for the blank).
std::optional<Moment> momentValue(std::string_view text);

// 16 bytes of a GUID text, the first three groups little-endian as SQL Server stores them.
std::optional<std::string> guidBytes(std::string_view text);

// UTF-8 to the server collation's code page (1250); nullopt for a character it lacks.
std::optional<std::string> codePageBytes(std::string_view utf8);

} // namespace zuna::standin
