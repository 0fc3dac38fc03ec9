// The trial reinstall on a restored copy.
#include "engine/copies/trial_run.h"

#include "database/sql_helpers.h"
#include "engine/copies/trial_changes.h"
#include "engine/copies/trial_copy.h"
#include "engine/copies/trial_counting.h"
#include "engine/copies/trial_leftover.h"
#include "engine/copies/trial_phases.h"
#include "engine/copies/trial_report.h"
#include "engine/run/reinstall_run.h"
#include "engine/run/run_messages.h"
#include "foundation/change_note.h"
#include "foundation/context.h"
#include "foundation/ini_file.h"
#include "foundation/text_util.h"
#include "foundation/trace_log.h"
#include "foundation/unicode_case.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>

namespace zuna::trial {

namespace {

using Steady = std::chrono::steady_clock;

constexpr const char *kSection = "TRIAL";

// Rounds up, so that a need is never shown too small: 1 byte gives 1 MB, 1048576 bytes give 1 and
// 1048577 give 2. Meant for values from 0 up; the caller raises negative ones to 0 first.
std::int64_t megabytes(std::int64_t bytes)
{
    return (bytes + 1024 * 1024 - 1) / (1024 * 1024);
}

// Reads the list of files held in the backup. A failed query gives an empty list, which rehearse
// treats as a failed restore.
std::vector<ServerFile> backupFiles(Context &ctx, const std::string &backupPath)
{
    std::vector<ServerFile> files;
    auto rows = _OpenSQL(ctx, *ctx.state.ADC_master, fileListStatement(backupPath));
    if (!rows)
        return files;
    // Type "L" marks a transaction log file in the server's list; every other type is passed on as
    // not a log.
    for (rows->first(); !rows->eof(); rows->next())
        files.push_back({{}, rows->asString("LogicalName"), rows->asString("PhysicalName"),
                         toUpper(rows->asString("Type")) == "L", 0, -1});
    return files;
}

// Logs the reason and gives it back as the window text with kTrialNotRun. runTrial returns such a
// result at once, so a refused trial writes no setupzunaZ.json.
TrialResult refused(Context &ctx, const std::string &text)
{
    _log(ctx, "Zkušební reinstalace neproběhla: " + text, "0");
    return {kTrialNotRun, "Zkušební reinstalace neproběhla: " + text};
}

// Nothing the reinstall does may reach outside the copy: no safety backup (the copy is one),
// no service, no notices to workstations, no browser, no end of the program.
engine::ReinstallRun trialRun()
{
    // Each hook that gives a result returns true, so the skipped work is reported to the engine as
    // done and not as a failure. A hook left unset here keeps whatever ReinstallRun gives it, so a
    // new one that reaches outside the copy must be replaced here too.
    engine::ReinstallRun run;
    run.hooks.BackupDatabaze = [](Context &ctx) {
        _log(ctx, "Zkušební reinstalace: záloha kopie se nedělá", "0");
        return true;
    };
    run.hooks.InstalujSluzbu = [](Context &ctx) {
        _log(ctx, "Zkušební reinstalace: služba se neinstaluje", "0");
        return true;
    };
    run.hooks.send = [](Context &ctx, const std::string &host, const std::string &) {
        _log(ctx, "Zkušební reinstalace: zpráva na " + host + " se neposílá", "0");
    };
    run.hooks.openUrl = [](Context &, const std::string &) {};
    run.hooks.terminate = [](Context &) {};
    run.hooks.labelVerze = "ZUNA - Zkušební reinstalace databáze";
    return run;
}

// The engine's change notes go to the report while the copy is reinstalled, and nowhere after.
class ChangeWatch {
  public:
    // The previous handler is moved out in the initializer list, before the body puts the new one
    // in its place; the destructor needs it to give it back.
    ChangeWatch(Context &ctx, TrialChanges &changes) : m_ctx(ctx), m_previous(std::move(ctx.noteChange))
    {
        // The handler holds changes by reference, so the object passed in must outlive the watch.
        // In reinstallCopy it is part of the report, which belongs to runTrial.
        ctx.noteChange = [&changes](Context &, const ChangeNote &note) { changes.note(note); };
    }
    // Being a destructor, this gives the handler back also when the reinstall leaves by an
    // exception.
    ~ChangeWatch() { m_ctx.noteChange = std::move(m_previous); }
    // A copy would give the handler back a second time, so copying is ruled out.
    ChangeWatch(const ChangeWatch &) = delete;
    ChangeWatch &operator=(const ChangeWatch &) = delete;

  private:
    Context &m_ctx;
    std::function<void(Context &, const ChangeNote &)> m_previous;
};

// The steady clock does not jump when the computer's time is set, so a duration cannot come out
// negative.
std::int64_t millisecondsSince(Steady::time_point begun)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - begun).count();
}

// Finds what the run recorded for the copy. Searching from the end gives the latest record if the
// name occurs more than once; letter case does not matter.
DatabaseRun recordOf(const Context &ctx, const std::string &copy)
{
    const auto &databases = ctx.state.runRecord.databases;
    for (auto it = databases.rbegin(); it != databases.rend(); ++it)
        if (equalsFolded(it->name, copy))
            return *it;
    // Without a record the reinstall never reached the copy. The error text set here becomes the
    // first error of the report, so the summary cannot say that the trial ran without errors.
    DatabaseRun none;
    none.name = copy;
    none.error = "reinstalace kopie neproběhla";
    return none;
}

// The reinstall of the copy, its steps timed as phases, its changes noted, the copy's
// tables counted before and after.
DatabaseRun reinstallCopy(Context &ctx, TrialReport &report, PhaseClock &clock)
{
    SetupState &st = ctx.state;
    const std::string &copy = report.copy;
    // Takes out an entry that already has the copy's name, so the push below leaves exactly one.
    // The rest of the list stays, and KeptRunState puts the old list back after the trial.
    std::erase_if(st.FSeznamDBZuna, [&](const DBZuna &db) { return equalsFolded(db.Nazev, copy); });
    DBZuna record;
    record.Nazev = copy;
    // Both options are off for the copy, in addition to the hooks of trialRun that skip the backup
    // and the service.
    record.Archivace = false;
    record.InstalSluzba = false;
    st.FSeznamDBZuna.push_back(record);
    st.FNazevDatabaze = copy;

    const auto begun = Steady::now();
    // Must be read before the run, which changes the tables. The result may be missing; it is
    // handed on as it is to applyRowCounts together with the second reading.
    const std::optional<TableRows> before = readTableRows(ctx, copy);
    engine::ReinstallRun run = trialRun();
    ReinstallPhases phases(clock);
    // The steps are wrapped, not replaced: the original ones are moved in and timed. The callback
    // gets the install scripts and fills the list of created objects, which the report later
    // compares with the dropped ones.
    run.steps = phases.timed(std::move(run.steps), [&](const engine::InstallScripts &scripts) {
        report.changes.objectsCreated = createdObjects(scripts);
    });
    {
        // The block limits the watch to the run itself; the handler is given back before the
        // record is looked up and the rows are counted again.
        ChangeWatch watch(ctx, report.changes);
        engine::VlastniInstalace(ctx, run);
    }
    const DatabaseRun done = recordOf(ctx, copy);
    applyRowCounts(report.changes, before, readTableRows(ctx, copy));
    // The steps count as finished only for the outcome Reinstalled, so a run that broke off does
    // not show its last phase as done.
    phases.finish(done.outcome == DatabaseOutcome::Reinstalled);
    report.reinstallMs = millisecondsSince(begun);
    return done;
}

// The phase a statement (its number among the counted ones) was sent in.
std::string phaseOf(const std::vector<TrialPhase> &phases, std::int64_t ordinal)
{
    // Adds up the statements phase by phase until the sum reaches the ordinal. With phases of 3, 0
    // and 5 statements, number 4 passes the sums 3 and 3 and is found at 8, in the third phase. A
    // number above the total gives an empty name, written as null in the report.
    std::int64_t sent = 0;
    for (const TrialPhase &phase : phases) {
        sent += phase.statements;
        if (ordinal <= sent)
            return phase.name;
    }
    return {};
}

// The failed statement behind the first error: the first whose error text the error
// report carries, else the first that failed.
void findFirstErrorStatement(TrialReport &report, const std::vector<FailedStatement> &failures)
{
    // Without a failed statement the statement and phase stay empty, even when the run itself
    // reported an error.
    if (failures.empty())
        return;
    const auto carried = std::find_if(failures.begin(), failures.end(), [&](const FailedStatement &failure) {
        // An empty error text is passed over, because find would match it in any string and the
        // wrong statement would be picked.
        return !failure.error.empty() && report.firstError.find(failure.error) != std::string::npos;
    });
    const FailedStatement &first = carried != failures.end() ? *carried : failures.front();
    // Fills the first error only when the run gave none; a text already there is the one the run
    // reported and is kept.
    if (report.firstError.empty())
        report.firstError = first.error;
    report.firstErrorStatement = first.statement;
    report.firstErrorPhase = phaseOf(report.phases, first.ordinal);
}

int phaseErrors(const TrialReport &report)
{
    int errors = 0;
    for (const TrialPhase &phase : report.phases)
        errors += phase.errors;
    return errors;
}

void logDetails(Context &ctx, const TrialReport &report)
{
    for (const TrialPhase &phase : report.phases)
        _log(ctx,
             "Zkušební reinstalace: fáze " + phase.name + " trvala " + std::to_string(phase.durationMs) +
                 " ms, příkazů " + std::to_string(phase.statements) + ", chyb " + std::to_string(phase.errors) +
                 (phase.done ? "" : ", nedokončena"),
             "0");
    for (const std::string &line : changeLogLines(report.changes))
        _log(ctx, line, "0");
    if (!report.firstErrorStatement.empty())
        _log(ctx, "Zkušební reinstalace: první chyba v příkazu " + report.firstErrorStatement, "0");
}

std::string summaryOf(const TrialReport &report, int errors)
{
    // Seconds are rounded up: 12001 ms is shown as 13 s, and 1 ms as 1 s rather than 0.
    std::string text = "Zkušební reinstalace databáze " + report.database + " trvala " +
                       std::to_string((report.totalMs + 999) / 1000) + " s";
    const std::string changes = " Změny: " + changeCounts(report.changes) + ".";
    // Both must hold: a run can carry an error text though no error was counted, and it must not
    // be called free of errors.
    if (errors == 0 && report.firstError.empty())
        return text + " a proběhla bez chyb." + changes;
    text += ", chyb: " + std::to_string(errors) + "." + changes;
    if (!report.firstError.empty())
        text += " První chyba: " + report.firstError;
    return text;
}

// Backup, restore, the copy's reinstall and the clean-up, each a phase; a refusal when the
// trial cannot run.
std::optional<TrialResult> rehearse(Context &ctx, TrialReport &report, PhaseClock &clock, DatabaseRun &run)
{
    const std::string &database = report.database;
    const std::vector<ServerFile> files = serverFiles(ctx);
    // No result means that the database has no files in the server's list, so it is refused as not
    // being there. The file list is read once and serves both this check and the choice of the
    // name.
    const std::optional<SpaceCheck> space = checkSpace(database, files);
    if (!space)
        return refused(ctx, "databáze " + database + " na serveru není");
    // A negative amount of free space is shown as 0 MB. Up to this point the method has created
    // nothing, so the refusals need no clean-up.
    if (!space->fits)
        return refused(ctx, "na disku serveru (" + space->dataFolder + ") není pro kopii místo: potřeba " +
                                std::to_string(megabytes(space->neededBytes)) + " MB, volných " +
                                std::to_string(megabytes(std::max<std::int64_t>(space->freeBytes, 0))) + " MB");
    // One name for each file, so a database with several files occurs more than once; the list
    // only tells freeCopyName which names are taken.
    std::vector<std::string> names;
    for (const ServerFile &file : files)
        names.push_back(file.database);
    report.copy = freeCopyName(database, names);
    const std::string backupPath = copyBackupPath(report.copy, space->dataFolder);
    clock.close("kontrola", true);

    const bool backedUp = _ExecSQL(ctx, *ctx.state.ADC_master, backupStatement(database, backupPath));
    clock.close("zaloha", backedUp);
    if (!backedUp) {
        // A backup that breaks off can leave a partial file behind. The result of the delete is
        // not looked at, since the trial is refused either way.
        _ExecSQL(ctx, *ctx.state.ADC_master, deleteBackupStatement(backupPath));
        return refused(ctx, "zálohu databáze " + database + " se nepodařilo vytvořit");
    }
    // Noted before the restore creates the copy, so the name is on record for as long as the copy
    // may exist. It is cleared when the restore fails, when the copy is dropped or when it is kept
    // on purpose.
    rememberCopy(ctx, report.copy);
    const std::vector<ServerFile> inBackup = backupFiles(ctx, backupPath);
    // With an empty file list no restore is sent at all: the statement needs the logical names to
    // place each file of the copy.
    const bool restored = !inBackup.empty() && _ExecSQL(ctx, *ctx.state.ADC_master,
                                                        restoreStatement(report.copy, backupPath, space->dataFolder, inBackup));
    clock.close("obnova", restored);
    if (!restored) {
        _ExecSQL(ctx, *ctx.state.ADC_master, deleteBackupStatement(backupPath));
        rememberCopy(ctx, "");
        return refused(ctx, "kopii " + report.copy + " se nepodařilo obnovit ze zálohy");
    }
    run = reinstallCopy(ctx, report, clock);

    report.kept = readLocalSetting(ctx, kSection, "Keep") == "1";
    // A kept copy counts as dealt with, so dropCopy is not called and the name is forgotten. When
    // the drop fails, dropped is false and the name stays remembered.
    const bool dropped = report.kept || dropCopy(ctx, report.copy);
    if (dropped)
        rememberCopy(ctx, "");
    if (report.kept)
        _log(ctx, "Zkušební kopie " + report.copy + " ponechána ([TRIAL] Keep=1)", "0");
    // The backup file is deleted even when the copy is kept. The phase is done only if both the
    // copy and the file were dealt with.
    const bool deleted = _ExecSQL(ctx, *ctx.state.ADC_master, deleteBackupStatement(backupPath));
    clock.close("uklid", dropped && deleted);
    // No refusal means only that the reinstall was started; its errors are in run and are judged
    // by runTrial.
    return std::nullopt;
}

// The copy's reinstall works on the state a real run uses. The list, the chosen database, the
// run record and the run's error flag are given back afterwards, so that a reinstall started
// after the trial in the same window reports its own databases only, never the copy. A lost
// connection and an unwritten log line stay known.
class KeptRunState {
  public:
    // The members are copies and the state itself is left alone, so the trial starts from the
    // values a real run would see.
    explicit KeptRunState(SetupState &state)
        : m_state(state), m_list(state.FSeznamDBZuna), m_database(state.FNazevDatabaze),
          m_reinstalled(state.FRei_databaze), m_record(state.runRecord), m_error(state.FBylaChyba),
          m_errorText(state.FBylaChybaText)
    {
    }
    ~KeptRunState()
    {
        // Both values are read first because the assignment of the old record below would
        // overwrite them.
        const std::optional<ConnectionLoss> loss = m_state.runRecord.connectionLoss;
        const bool incomplete = m_state.runRecord.logIncomplete;
        m_state.FSeznamDBZuna = std::move(m_list);
        m_state.FNazevDatabaze = std::move(m_database);
        m_state.FRei_databaze = std::move(m_reinstalled);
        m_state.runRecord = std::move(m_record);
        m_state.runRecord.connectionLoss = loss;
        // Once true it stays true, whether the log line was lost before the trial or during it.
        m_state.runRecord.logIncomplete = m_state.runRecord.logIncomplete || incomplete;
        m_state.FBylaChyba = m_error;
        m_state.FBylaChybaText = std::move(m_errorText);
    }
    KeptRunState(const KeptRunState &) = delete;
    KeptRunState &operator=(const KeptRunState &) = delete;

  private:
    SetupState &m_state;
    std::vector<DBZuna> m_list;
    std::string m_database, m_reinstalled;
    RunRecord m_record;
    bool m_error;
    std::string m_errorText;
};

} // namespace

TrialResult runTrial(Context &ctx, const std::string &databaseName)
{
    const std::string database = databaseName; // the run below changes the state it may come from
    // Created before the other objects with a clean-up, so it is destroyed after them: the state
    // is given back last, on a refusal as well as after a full trial.
    KeptRunState kept(ctx.state);
    const auto started = Steady::now();
    _log(ctx, "Z-Zkušební reinstalace databáze " + database, "0");
    TrialReport report;
    report.database = database;
    StatementCounter counter(ctx.state.FPassword);
    std::optional<TrialResult> refusal;
    DatabaseRun run;
    {
        // The block ends the counting and the clock before the numbers are read below. The counter
        // and the report are declared outside because both are still needed afterwards.
        CountedConnections counted(ctx, counter);
        PhaseClock clock(ctx, counter, report.phases);
        refusal = rehearse(ctx, report, clock, run);
    }
    if (refusal)
        return *refusal;
    // A version that is not known becomes an empty text here and null in the report.
    report.versionBefore = run.versionBefore.value_or("");
    report.versionAfter = run.versionAfter.value_or("");
    report.errorCount = run.errorCount;
    // The error that ended the run goes before the first one noted on the way.
    report.firstError = !run.error.empty() ? run.error : run.firstError;
    report.outcome = run.outcome;
    report.statements = counter.statements();
    // The larger of the two counts, not the sum, because the same error can be in both: 3 failed
    // statements and 2 recorded errors give 3, not 5.
    const int errors = std::max(phaseErrors(report), report.errorCount);
    // Needs the phases and the first error already set, since it looks up the statement by that
    // text and its phase by the statement counts.
    if (errors > 0 || !report.firstError.empty())
        findFirstErrorStatement(report, counter.failures());
    // Taken before the report is written, because the file and the summary both show it.
    report.totalMs = millisecondsSince(started);
    writeTrialReport(ctx, report);
    logDetails(ctx, report);
    _log(ctx, "K-Zkušební reinstalace databáze " + database, "0");
    // A run that did not end as Reinstalled gives kTrialFoundErrors even when no error was
    // counted.
    const bool clean = run.outcome == DatabaseOutcome::Reinstalled && errors == 0;
    TrialResult result{clean ? kTrialClean : kTrialFoundErrors, summaryOf(report, errors)};
    _log(ctx, result.summary, "0");
    return result;
}

} // namespace zuna::trial
