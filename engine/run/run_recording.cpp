// The run record's database entries.
#include "engine/run/run_recording.h"

#include "foundation/context.h"
#include "foundation/secret_mask.h"

namespace zuna::engine {

namespace {

// The open entry; nullptr when none was begun (a caller outside VlastniInstalace).
DatabaseRun *openEntry(Context &ctx)
{
    std::vector<DatabaseRun> &databases = ctx.state.runRecord.databases;
    // A finished entry is closed for good: once close has run, a later record call for the same
    // database finds no entry and returns without changing it.
    if (databases.empty() || databases.back().finished)
        return nullptr;
    // The pointer leads into the vector, so it must not be kept over the push_back in
    // beginDatabaseRecord.
    return &databases.back();
}

void close(Context &ctx, DatabaseRun &entry, DatabaseOutcome outcome)
{
    const RunRecord &record = ctx.state.runRecord;
    entry.outcome = outcome;
    // The record counts reports over the whole run and the entry keeps the count it began with: 3
    // at the start and 5 now give 2 for this database.
    entry.errorCount = record.errorReports - entry.errorReportsAtStart;
    entry.firstError = record.firstErrorSinceMark;
    // A step already set by the caller wins; the step of the first error only fills a gap.
    if (entry.step.empty())
        entry.step = record.firstErrorStep;
    entry.duration = std::chrono::duration_cast<std::chrono::milliseconds>(ctx.clock.steadyNow() - entry.steadyStarted);
    entry.finished = true;
}

} // namespace

void beginDatabaseRecord(Context &ctx, const std::string &name)
{
    RunRecord &record = ctx.state.runRecord;
    if (record.finished || !record.started)
        record.begin(ctx.clock.wallNow());
    // The launch's failed statements (the lock, the list, the install database's restore)
    // are errors of the first database: the batch went on over them.
    const bool first = record.databases.empty();
    if (!first) {
        record.firstErrorSinceMark.clear();
        record.firstErrorStep.clear();
    }
    DatabaseRun entry;
    entry.name = name;
    entry.started = ctx.clock.wallNow();
    entry.steadyStarted = ctx.clock.steadyNow();
    // A first database starts from 0, so 2 reports made during the launch are counted in its
    // errors; later ones start from the present count.
    entry.errorReportsAtStart = first ? 0 : record.errorReports;
    record.databases.push_back(std::move(entry));
}

void recordVersionBefore(Context &ctx, const std::string &version)
{
    if (DatabaseRun *entry = openEntry(ctx))
        entry->versionBefore = version;
}

void recordSkip(Context &ctx, SkipReason reason)
{
    DatabaseRun *entry = openEntry(ctx);
    if (!entry)
        return;
    entry->skipReason = reason;
    entry->versionAfter = entry->versionBefore; // untouched
    close(ctx, *entry, DatabaseOutcome::Skipped);
}

void recordFailure(Context &ctx, const std::string &text, const std::string &step,
                   const std::vector<std::string> &leftUndone)
{
    DatabaseRun *entry = openEntry(ctx);
    if (!entry)
        return;
    entry->error = maskSecrets(text, ctx.state.FPassword);
    entry->step = step;
    for (const std::string &undone : leftUndone)
        entry->leftUndone.push_back(maskSecrets(undone, ctx.state.FPassword));
    close(ctx, *entry, DatabaseOutcome::Failed);
    // This must follow close, which assigns errorCount and would overwrite the increment.
    ++entry->errorCount; // the failure itself is an error of the run, not made through _error
}

void recordReinstalled(Context &ctx, const std::string &versionAfter, bool serviceFailed)
{
    DatabaseRun *entry = openEntry(ctx);
    if (!entry)
        return;
    entry->versionAfter = versionAfter;
    // For the first database the start count is 0, so an error of the launch alone already makes
    // the outcome ReinstalledWithErrors.
    const bool clean = ctx.state.runRecord.errorReports == entry->errorReportsAtStart;
    // The service failure takes precedence over error reports; the step is set before close so
    // that the first error's step does not replace it.
    if (serviceFailed) {
        entry->step = "InstalujSluzbu";
        close(ctx, *entry, DatabaseOutcome::ReinstalledServiceFailed);
        return;
    }
    close(ctx, *entry, clean ? DatabaseOutcome::Reinstalled : DatabaseOutcome::ReinstalledWithErrors);
}

} // namespace zuna::engine
