// The run report's files and the exit code.
#include "reporting/run_report.h"

#include "foundation/context.h"
#include "foundation/file_io.h"
#include "foundation/file_lock.h"
#include "foundation/trace_log.h"
#include "foundation/utf8_path.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <system_error>

namespace zuna::reporting {

namespace {

constexpr int kIndent = 2;
// Another run holds the history for one read and one rewrite; far longer means it hangs.
constexpr std::chrono::seconds kHistoryLockWait{5};

std::string modeText(const SetupState &state)
{
    if (state.FZunaStart)
        return "/ZUNASTART";
    if (state.FSluzbaStart)
        return "/SLUZBASTART";
    if (state.FZkouska)
        return "/ZKOUSKA";
    if (state.FAutoStart)
        return "/AUTO";
    return "interactive";
}

// Texts from the server may carry bytes that are not UTF-8; they are replaced, never a
// reason to lose the report.
std::string dumped(const nlohmann::ordered_json &json)
{
    return json.dump(kIndent, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

// A batch that stopped (a failed backup) leaves the rest of the chosen databases untouched.
void addDatabasesNotRun(SetupState &state)
{
    std::vector<DatabaseRun> &databases = state.runRecord.databases;
    if (databases.empty())
        return;
    for (const std::string &name : state.dx_seznam) {
        const bool recorded = std::any_of(databases.begin(), databases.end(),
                                          [&](const DatabaseRun &db) { return db.name == name; });
        if (recorded)
            continue;
        DatabaseRun notRun;
        notRun.name = name;
        notRun.outcome = DatabaseOutcome::Skipped;
        notRun.skipReason = SkipReason::NotRun;
        notRun.started = state.runRecord.ended;
        notRun.finished = true;
        databases.push_back(std::move(notRun));
    }
}

void logFailure(Context &ctx, const std::string &what)
{
    _log(ctx, "Záznam reinstalace se nepodařilo zapsat: " + what, "0");
}

// A history this program cannot read is kept aside under a name of its own: nothing lost,
// an older damaged copy included, and the runs from now on are recorded again. False when
// it could not be moved: the history is then left as it is.
bool setAside(Context &ctx, const std::string &path)
{
    constexpr int kAsideNames = 100;
    for (int n = 1; n <= kAsideNames; ++n) {
        const std::string aside = path + ".damaged" + (n == 1 ? "" : "." + std::to_string(n));
        std::error_code error;
        if (std::filesystem::exists(std::filesystem::symlink_status(utf8Path(aside), error)))
            continue; // the writers of the history hold its lock, so the name stays free
        std::filesystem::rename(utf8Path(path), utf8Path(aside), error);
        if (error) {
            logFailure(ctx, path + ": " + error.message());
            return false;
        }
        _log(ctx, "Historie reinstalací " + path + " není čitelná, odložena jako " + aside, "0");
        return true;
    }
    logFailure(ctx, path + ": " + std::to_string(kAsideNames) + " odložených kopií, další nelze odložit");
    return false;
}

// Read, merge and rewrite under the history's lock, so that runs ending at once each add
// their own entry.
bool writeHistory(Context &ctx, const nlohmann::ordered_json &run)
{
    const std::string path = runHistoryPath(ctx.state);
    auto lock = lockFile(path + ".lock", kHistoryLockWait);
    if (!lock) {
        logFailure(ctx, lock.error());
        return false;
    }
    auto old = readWholeFile(path);
    if (!old) {
        logFailure(ctx, path + ": " + old.error()); // unreadable, not damaged: left as it is
        return false;
    }
    std::optional<nlohmann::ordered_json> merged = mergedHistory(old->value_or(""), run);
    if (!merged) {
        if (!setAside(ctx, path))
            return false;
        merged = mergedHistory("", run);
    }
    if (auto written = replaceFileContent(path, dumped(*merged)); !written) {
        logFailure(ctx, written.error());
        return false;
    }
    return true;
}

void writeReports(Context &ctx)
{
    const nlohmann::ordered_json run = runReportJson(ctx.state);
    if (auto written = replaceFileContent(runReportPath(ctx.state), dumped(run)); !written)
        logFailure(ctx, written.error());
    writeHistory(ctx, run);
}

} // namespace

std::string runReportPath(const SetupState &state)
{
    return utf8String(utf8Path(outputFolder(state)) / "setupzunaA.json");
}

std::string runHistoryPath(const SetupState &state)
{
    return utf8String(utf8Path(outputFolder(state)) / "setupzuna.json");
}

void beginRunReport(Context &ctx)
{
    ctx.state.runRecord.begin(ctx.clock.wallNow());
    ctx.state.runRecord.mode = modeText(ctx.state);
    std::error_code ignored; // no previous report is the usual case
    std::filesystem::remove(utf8Path(runReportPath(ctx.state)), ignored);
}

int runExitCode(const RunRecord &record)
{
    if (record.startFailure != StartFailure::None || record.databases.empty())
        return kExitNothingStarted;
    const bool allClean = std::all_of(record.databases.begin(), record.databases.end(), [](const DatabaseRun &db) {
        return db.finished && db.outcome == DatabaseOutcome::Reinstalled;
    });
    return allClean ? kExitAllReinstalled : kExitNotAllReinstalled;
}

int programExitCode(const SetupState &state)
{
    const bool unattended = state.FSluzbaStart || (state.FAutoStart && !state.FZunaStart);
    if (state.FZkouska)
        return state.trialExitCode;
    return unattended ? runExitCode(state.runRecord) : kExitAllReinstalled;
}

int finishRunReport(Context &ctx, StartFailure failure)
{
    RunRecord &record = ctx.state.runRecord;
    if (record.finished)
        return runExitCode(record); // written already; a new run begins with its first database
    if (!record.started)
        record.started = ctx.clock.wallNow();
    record.mode = modeText(ctx.state);
    record.ended = ctx.clock.wallNow();
    // A refusal that named its own reason (a server too old at sign-in) keeps it.
    if (failure != StartFailure::None && record.startFailure == StartFailure::None)
        record.startFailure = failure;
    else
        addDatabasesNotRun(ctx.state);
    record.finished = true;
    const int exitCode = runExitCode(record);
    try {
        writeReports(ctx);
    } catch (const std::exception &error) {
        logFailure(ctx, error.what());
    }
    _log(ctx, "Záznam reinstalace " + runReportPath(ctx.state) + ", návratový kód " + std::to_string(exitCode), "0");
    return exitCode;
}

} // namespace zuna::reporting
