// The REST half of the reinstall report.
#pragma once

#include "foundation/run_record.h"
#include "reporting/report_settings.h"

#include <optional>
#include <string>

namespace zuna {
struct Context;
}

namespace zuna::reporting {

// The base address for this machine: the internal host when the local address contains
// the in-house prefix (no dot), else the public one; nullopt when that setting or the
// password is missing or unusable (problem says which).
std::optional<std::string> restBaseFor(const ReportSettings &settings, const std::string &localIp,
                                       std::string &problem);

// Reads IP99_info_reinstalace, signs in and sends the record; every error ends in one log
// line of priority "0", and one more line of priority "0" tells the outcome (masked).
Delivery sendReportRecord(Context &ctx, const ReportSettings &settings, const std::string &baseAddress);

} // namespace zuna::reporting
