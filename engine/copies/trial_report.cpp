// setupzunaZ.json: what a trial reinstall took and found.
#include "engine/copies/trial_report.h"

#include "foundation/context.h"
#include "foundation/file_io.h"
#include "foundation/trace_log.h"
#include "foundation/utf8_path.h"

#include <nlohmann/json.hpp>

namespace zuna::trial {

namespace {

const char *outcomeName(DatabaseOutcome outcome)
{
    switch (outcome) {
    case DatabaseOutcome::Reinstalled:
        return "reinstalled";
    case DatabaseOutcome::ReinstalledWithErrors:
        return "reinstalled_with_errors";
    case DatabaseOutcome::Skipped:
        return "skipped";
    case DatabaseOutcome::Failed:
        return "failed";
    }
    return "failed";
}

nlohmann::ordered_json orNull(const std::string &text)
{
    return text.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(text);
}

} // namespace

std::string trialReportPath(const SetupState &state)
{
    return utf8String(utf8Path(state.FTemp) / "setupzunaZ.json");
}

std::string trialReportText(const TrialReport &report)
{
    nlohmann::ordered_json json;
    json["format"] = 1;
    json["trial"] = true;
    json["database"] = report.database;
    json["copy"] = report.copy;
    json["copyKept"] = report.kept;
    json["expectedDurationMs"] = report.totalMs;
    json["outcome"] = outcomeName(report.outcome);
    json["versionBefore"] = orNull(report.versionBefore);
    json["versionAfter"] = orNull(report.versionAfter);
    json["errorCount"] = report.errorCount;
    json["firstError"] = orNull(report.firstError);
    nlohmann::ordered_json phases = nlohmann::ordered_json::array();
    for (const TrialPhase &phase : report.phases)
        phases.push_back({{"name", phase.name}, {"durationMs", phase.durationMs}, {"errors", phase.errors},
                          {"done", phase.done}});
    json["phases"] = phases;
    return json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

void writeTrialReport(Context &ctx, const TrialReport &report)
{
    const std::string path = trialReportPath(ctx.state);
    if (const auto written = replaceFileContent(path, trialReportText(report)); !written)
        _log(ctx, "Zprávu zkušební reinstalace " + path + " nelze zapsat: " + written.error(), "0");
}

} // namespace zuna::trial
