// The JSON form of the run report and the merge into the history of runs.
#include "reporting/run_report.h"

#include "foundation/json_nesting.h"
#include "foundation/secret_mask.h"
#include "foundation/setup_state.h"

#include <chrono>
#include <cstdio>

namespace zuna::reporting {

namespace {

using nlohmann::ordered_json;

// UTC, to the second: "2026-12-17T12:00:05Z".
std::string utcText(std::chrono::system_clock::time_point time)
{
    using namespace std::chrono;
    // The floor gives the midnight at or before the time, so the remainder is never negative, even
    // for times before 1970.
    const auto day = floor<days>(time);
    const year_month_day date{day};
    // Fractions of a second are cut, not rounded: 12:00:05.900 is written as 12:00:05.
    const hh_mm_ss clock{floor<seconds>(time - day)};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return text;
}

// The null pointer stands for "no reason" and becomes a JSON null in nameOrNull, so a database
// that was not skipped still has its "reason" member.
const char *skipText(SkipReason reason)
{
    switch (reason) {
    case SkipReason::VersionGate:
        return "version_gate";
    case SkipReason::EditionDeclined:
        return "edition_declined";
    case SkipReason::NotRun:
        return "not_run";
    case SkipReason::None:
        break;
    }
    return nullptr;
}

const char *startFailureText(StartFailure failure)
{
    switch (failure) {
    case StartFailure::LoginRefused:
        return "login_refused";
    case StartFailure::LockHeld:
        return "lock_held";
    case StartFailure::ServerVersion:
        return "server_version";
    case StartFailure::DatabaseNotOnServer:
        return "database_not_on_server";
    case StartFailure::InstallDatabaseNotRestored:
        return "install_database_not_restored";
    case StartFailure::Stopped:
        return "stopped";
    case StartFailure::None:
        break;
    }
    return nullptr;
}

// Takes the code from runExitCode, so the text and the number in a report agree. Any code other
// than 0 and 1 reads as "nothing_started".
const char *resultText(int exitCode)
{
    switch (exitCode) {
    case kExitAllReinstalled:
        return "all_reinstalled";
    case kExitNotAllReinstalled:
        return "not_all_reinstalled";
    default:
        return "nothing_started";
    }
}

// Carries the password of the run so that the functions below mask each text as they put it into
// the JSON. It keeps its own copy and does not depend on the state after construction.
class Masked {
  public:
    explicit Masked(const SetupState &state) : m_password(state.FPassword) {}
    ordered_json text(const std::string &value) const { return maskSecrets(value, m_password); }
    ordered_json optionalText(const std::optional<std::string> &value) const
    {
        return value ? text(*value) : ordered_json(nullptr);
    }
    // An empty text is written as null, so a reader can tell "no error" by type. The value
    // optionalText gets is different: there an empty but present string stays a string.
    ordered_json textOrNull(const std::string &value) const { return value.empty() ? ordered_json(nullptr) : text(value); }

  private:
    std::string m_password;
};

// The test is needed because building a JSON string from a null pointer is undefined behaviour.
ordered_json nameOrNull(const char *name)
{
    return name ? ordered_json(name) : ordered_json(nullptr);
}

ordered_json databaseJson(const Masked &mask, const DatabaseRun &entry)
{
    ordered_json db;
    db["name"] = mask.text(entry.name);
    db["versionBefore"] = mask.optionalText(entry.versionBefore);
    db["versionAfter"] = mask.optionalText(entry.versionAfter);
    // An entry still open when the run ended was never finished: the program stopped inside it.
    db["outcome"] = entry.finished ? outcomeText(entry.outcome) : "failed";
    db["reason"] = nameOrNull(skipText(entry.skipReason));
    // An unfinished entry gets this fixed text in place of its own error, matching the "failed"
    // outcome above; its firstError and step are still reported and show how far it got.
    db["error"] = entry.finished ? mask.textOrNull(entry.error) : ordered_json("reinstalace nebyla dokončena");
    db["firstError"] = mask.textOrNull(entry.firstError);
    db["step"] = mask.textOrNull(entry.step);
    // Set explicitly so that an empty list is written as [] and not as null.
    db["leftUndone"] = ordered_json::array();
    for (const std::string &undone : entry.leftUndone)
        db["leftUndone"].push_back(mask.text(undone));
    db["started"] = utcText(entry.started);
    // The division by 1000.0 keeps the fraction: a count of 1500 gives 1.5.
    db["durationSeconds"] = static_cast<double>(entry.duration.count()) / 1000.0;
    db["errorCount"] = entry.errorCount;
    return db;
}

const char *deliveryText(DeliveryOutcome outcome)
{
    switch (outcome) {
    case DeliveryOutcome::Sent:
        return "sent";
    case DeliveryOutcome::Failed:
        return "failed";
    case DeliveryOutcome::NotConfigured:
        return "not_configured";
    case DeliveryOutcome::NotSent:
        break;
    }
    return "not_sent";
}

ordered_json deliveryJson(const Masked &mask, const Delivery &delivery)
{
    // Each inner pair starts with a string, which makes nlohmann::json read the braces as an
    // object and not as an array of arrays.
    return {{"outcome", deliveryText(delivery.outcome)}, {"reason", mask.textOrNull(delivery.reason)}};
}

} // namespace

// Reads the record as it stands, so the end time, the failure and the databases that were not run
// must be in it before the call. finishRunReport fills them in first and only then writes the
// reports.
ordered_json runReportJson(const SetupState &state)
{
    const RunRecord &record = state.runRecord;
    const Masked mask(state);
    const int exitCode = runExitCode(record);
    ordered_json run;
    run["format"] = kRunReportFormat;
    run["mode"] = record.mode;
    run["server"] = mask.text(state.FServer);
    // If no start was recorded, the end time is used, giving a run of no length and not a missing
    // member.
    run["started"] = utcText(record.started.value_or(record.ended));
    run["ended"] = utcText(record.ended);
    run["result"] = resultText(exitCode);
    run["exitCode"] = exitCode;
    run["startFailure"] = nameOrNull(startFailureText(record.startFailure));
    run["errorCount"] = record.errorReports;
    run["logIncomplete"] = record.logIncomplete;
    run["databases"] = ordered_json::array();
    for (const DatabaseRun &entry : record.databases)
        run["databases"].push_back(databaseJson(mask, entry));
    run["reports"] = {{"mail", deliveryJson(mask, record.mail)}, {"rest", deliveryJson(mask, record.rest)}};
    return run;
}

// The history nests as deep as its format needs and no deeper: the history, its runs, a run,
// its databases, a database (or its reports, a report), a database's list of what was left undone.
constexpr std::size_t kHistoryNesting = 6;

// The caller takes nullopt as the sign to move the old file aside and calls again with an empty
// history, which passes every check here.
std::optional<ordered_json> mergedHistory(const std::string &history, const ordered_json &run, std::size_t keep)
{
    // The result starts as a new object and takes over only "runs" from the old one, so other
    // top-level members are not carried along and "format" is the current one.
    ordered_json merged = {{"format", kRunReportFormat}, {"runs", ordered_json::array()}};
    if (!jsonNestingWithin(history, kHistoryNesting))
        return std::nullopt; // damaged: writing it back would overflow the stack
    // An empty text is the normal first run, not damage, and skips the parse, which would reject
    // it.
    if (!history.empty()) {
        ordered_json old = ordered_json::parse(history, nullptr, false);
        if (old.is_discarded() || !old.is_object() || !old.contains("runs") || !old["runs"].is_array())
            return std::nullopt;
        merged["runs"] = std::move(old["runs"]);
    }
    ordered_json &runs = merged["runs"];
    runs.push_back(run);
    // The oldest runs are at the front and go first: with keep at 50, 51 runs lose 1 and a longer
    // list of 60 loses 10. The size test also keeps the unsigned subtraction from wrapping.
    if (runs.size() > keep)
        runs.erase(runs.begin(), runs.begin() + static_cast<std::ptrdiff_t>(runs.size() - keep));
    return merged;
}

} // namespace zuna::reporting
