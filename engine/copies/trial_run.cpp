// The trial reinstall on a restored copy.
#include "engine/copies/trial_run.h"

#include "database/sql_helpers.h"
#include "engine/copies/trial_copy.h"
#include "engine/copies/trial_leftover.h"
#include "engine/copies/trial_report.h"
#include "engine/run/reinstall_run.h"
#include "engine/run/run_messages.h"
#include "foundation/context.h"
#include "foundation/ini_file.h"
#include "foundation/text_util.h"
#include "foundation/trace_log.h"
#include "foundation/unicode_case.h"

#include <algorithm>
#include <chrono>

namespace zuna::trial {

namespace {

using Steady = std::chrono::steady_clock;

constexpr const char *kSection = "TRIAL";

std::int64_t megabytes(std::int64_t bytes)
{
    return (bytes + 1024 * 1024 - 1) / (1024 * 1024);
}

std::vector<ServerFile> backupFiles(Context &ctx, const std::string &backupPath)
{
    std::vector<ServerFile> files;
    auto rows = _OpenSQL(ctx, *ctx.state.ADC_master, fileListStatement(backupPath));
    if (!rows)
        return files;
    for (rows->first(); !rows->eof(); rows->next())
        files.push_back({{}, rows->asString("LogicalName"), rows->asString("PhysicalName"),
                         toUpper(rows->asString("Type")) == "L", 0, -1});
    return files;
}

TrialResult refused(Context &ctx, const std::string &text)
{
    _log(ctx, "Zkušební reinstalace neproběhla: " + text, "0");
    return {kTrialNotRun, "Zkušební reinstalace neproběhla: " + text};
}

// Nothing the reinstall does may reach outside the copy: no safety backup (the copy is one),
// no service, no notices to workstations, no browser, no end of the program.
engine::ReinstallRun trialRun()
{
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

DatabaseRun reinstallCopy(Context &ctx, const std::string &copy)
{
    SetupState &st = ctx.state;
    std::erase_if(st.FSeznamDBZuna, [&](const DBZuna &db) { return equalsFolded(db.Nazev, copy); });
    DBZuna record;
    record.Nazev = copy;
    record.Archivace = false;
    record.InstalSluzba = false;
    st.FSeznamDBZuna.push_back(record);
    st.FNazevDatabaze = copy;
    engine::ReinstallRun run = trialRun();
    engine::VlastniInstalace(ctx, run);
    for (auto it = st.runRecord.databases.rbegin(); it != st.runRecord.databases.rend(); ++it)
        if (equalsFolded(it->name, copy))
            return *it;
    DatabaseRun none;
    none.name = copy;
    none.error = "reinstalace kopie neproběhla";
    return none;
}

std::string summaryOf(const TrialReport &report)
{
    std::string text = "Zkušební reinstalace databáze " + report.database + " trvala " +
                       std::to_string((report.totalMs + 999) / 1000) + " s";
    if (report.errorCount == 0 && report.firstError.empty())
        return text + " a proběhla bez chyb.";
    text += ", chyb: " + std::to_string(report.errorCount) + ".";
    if (!report.firstError.empty())
        text += " První chyba: " + report.firstError;
    return text;
}

} // namespace

TrialResult runTrial(Context &ctx, const std::string &databaseName)
{
    const std::string database = databaseName; // the run below changes the state it may come from
    const auto started = Steady::now();
    _log(ctx, "Z-Zkušební reinstalace databáze " + database, "0");
    const std::vector<ServerFile> files = serverFiles(ctx);
    const std::optional<SpaceCheck> space = checkSpace(database, files);
    if (!space)
        return refused(ctx, "databáze " + database + " na serveru není");
    if (!space->fits)
        return refused(ctx, "na disku serveru (" + space->dataFolder + ") není pro kopii místo: potřeba " +
                                std::to_string(megabytes(space->neededBytes)) + " MB, volných " +
                                std::to_string(megabytes(std::max<std::int64_t>(space->freeBytes, 0))) + " MB");
    std::vector<std::string> names;
    for (const ServerFile &file : files)
        names.push_back(file.database);
    TrialReport report;
    report.database = database;
    report.copy = freeCopyName(database, names);
    const std::string backupPath = space->dataFolder + report.copy + ".bak";

    auto phase = [&](const std::string &name, const std::function<bool()> &step) {
        const int errors = ctx.state.runRecord.errorReports;
        const auto begun = Steady::now();
        const bool done = step();
        report.phases.push_back({name, std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - begun).count(),
                                 ctx.state.runRecord.errorReports - errors, done});
        return done;
    };
    if (!phase("zaloha", [&] { return _ExecSQL(ctx, *ctx.state.ADC_master, backupStatement(database, backupPath)); })) {
        _ExecSQL(ctx, *ctx.state.ADC_master, deleteBackupStatement(backupPath));
        return refused(ctx, "zálohu databáze " + database + " se nepodařilo vytvořit");
    }
    rememberCopy(ctx, report.copy);
    const bool restored = phase("obnova", [&] {
        const std::vector<ServerFile> inBackup = backupFiles(ctx, backupPath);
        return !inBackup.empty() &&
               _ExecSQL(ctx, *ctx.state.ADC_master, restoreStatement(report.copy, backupPath, space->dataFolder, inBackup));
    });
    if (!restored) {
        _ExecSQL(ctx, *ctx.state.ADC_master, deleteBackupStatement(backupPath));
        rememberCopy(ctx, "");
        return refused(ctx, "kopii " + report.copy + " se nepodařilo obnovit ze zálohy");
    }
    DatabaseRun run;
    phase("reinstalace", [&] {
        run = reinstallCopy(ctx, report.copy);
        return run.outcome == DatabaseOutcome::Reinstalled;
    });
    report.kept = readLocalSetting(ctx, kSection, "Keep") == "1";
    phase("uklid", [&] {
        const bool dropped = report.kept || dropCopy(ctx, report.copy);
        if (dropped && !report.kept)
            rememberCopy(ctx, "");
        if (report.kept) {
            rememberCopy(ctx, "");
            _log(ctx, "Zkušební kopie " + report.copy + " ponechána ([TRIAL] Keep=1)", "0");
        }
        return _ExecSQL(ctx, *ctx.state.ADC_master, deleteBackupStatement(backupPath)) && dropped;
    });
    report.versionBefore = run.versionBefore.value_or("");
    report.versionAfter = run.versionAfter.value_or("");
    report.errorCount = run.errorCount;
    report.firstError = !run.error.empty() ? run.error : run.firstError;
    report.outcome = run.outcome;
    report.totalMs = std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - started).count();
    writeTrialReport(ctx, report);
    _log(ctx, "K-Zkušební reinstalace databáze " + database, "0");
    const bool clean = run.outcome == DatabaseOutcome::Reinstalled && report.errorCount == 0;
    TrialResult result{clean ? kTrialClean : kTrialFoundErrors, summaryOf(report)};
    _log(ctx, result.summary, "0");
    return result;
}

} // namespace zuna::trial
