// The mail half of the reinstall report.
#pragma once

#include "foundation/run_record.h"
#include "reporting/report_settings.h"
#include "reporting/smtp_send.h"

#include <chrono>
#include <optional>
#include <string>

namespace zuna {
struct Context;
}

namespace zuna::reporting {

// The date as a mail header writes it, in UTC: "Thu, 17 Dec 2026 21:41:25 +0000".
std::string mailDate(std::chrono::system_clock::time_point time);

// "<random.millis@domain>" with the domain of the sender address.
std::string newMessageId(std::chrono::system_clock::time_point time, std::string_view from);

// Why the mail settings cannot be used ("" when they can): missing or unusable keys.
std::string mailSettingsProblem(const ReportSettings &settings);

// Builds the subject (logged with priority "0" afterwards) and sends the mail with the run
// log attached (without the attachment when the log cannot be read). One more line of
// priority "0" tells the outcome: where the mail went, or why it did not (masked).
Delivery sendReportMail(Context &ctx, const ReportSettings &settings, const std::string &verze,
                        const std::string &localIp);

} // namespace zuna::reporting
