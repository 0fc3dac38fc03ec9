// VlastniInstalace: one database, step by step.
#include "engine/run/reinstall_run.h"

#include "database/connection_routines.h"
#include "database/sql_helpers.h"
#include "engine/run/database_settings.h"
#include "engine/run/run_messages.h"
#include "engine/run/run_recording.h"
#include "foundation/connection_loss.h"
#include "foundation/context.h"
#include "foundation/database_records.h"
#include "foundation/secret_mask.h"
#include "foundation/trace_log.h"

#include <exception>
#include <optional>
#include <string_view>
#include <vector>
#include <stdexcept>

namespace zuna::engine {

namespace {

constexpr std::string_view kVersionQuery =
    "select DATUMCOMPILACE from rei_aktmoduly where soubor like 'IKORVEN%' order by soubor desc ";

const std::string kRule(65, '-');

// Ends this database's reinstall: the run counts an error, so the reports and the exit
// code do not call it a success.
class DatabaseEnded : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The step now running, named in the run record and in a connection loss.
void enterStep(Context &ctx, std::string_view step)
{
    ctx.state.runRecord.step = step;
}

// A connection lost in any step ends the database where it happened; nothing more is sent.
void requireConnections(const Context &ctx)
{
    const std::optional<ConnectionLoss> &loss = ctx.state.runRecord.connectionLoss;
    if (loss)
        throw DatabaseEnded("reinstalace databáze " + ctx.state.FRei_databaze + " ukončena v kroku " + loss->step +
                            ": spojení se serverem bylo přerušeno");
}

void countRunError(Context &ctx, const std::string &text)
{
    SetupState &state = ctx.state;
    state.FBylaChyba = true;
    if (state.FBylaChybaText.empty())
        state.FBylaChybaText = maskSecrets(text, state.FPassword);
}

// A step that failed and has reported why: nothing after it runs for this database.
void requireStep(const Context &ctx, bool done, const std::string &step)
{
    requireConnections(ctx);
    if (!done)
        throw DatabaseEnded("reinstalace databáze " + ctx.state.FRei_databaze + " ukončena v kroku " + step);
}

void connectData(Context &ctx)
{
    SetupState &state = ctx.state;
    DbConnection *data = connectionOf(ctx, ConnectionRole::Data);
    if (!data)
        throw DatabaseEnded("Chyba při připojení databáze " + state.FRei_databaze);
    data->setConnectionString(Sestavuj(ctx, state.FRei_databaze));
    if (auto connected = connectWithHooks(ctx, *data, ConnectionRole::Data); !connected)
        throw DatabaseEnded("Chyba při připojení databáze " + state.FRei_databaze + " " +
                            maskSecrets(connected.error().message(), state.FPassword));
}

std::string versionsText(const std::string &install, const std::string &current)
{
    return "Instalační verze je " + install + "\r\n" + "," + "stávající  verze je " + current + "\r\n" + ".";
}

void logStart(Context &ctx, const ReinstallRun &run, const std::string &install, const std::string &current)
{
    const std::string &name = ctx.state.FRei_databaze;
    ctx.ui.setStatus(" Začátek instalace databáze " + name);
    _log(ctx, kRule, "0");
    _log(ctx, "  Začátek instalace databáze " + name, "0");
    _log(ctx, run.hooks.labelVerze, "0");
    _log(ctx, kRule, "0");
    _log(ctx, versionsText(install, current), "0");
}

// The version of a database; a read that fails ends the database, as the gate cannot decide.
std::string readVersion(Context &ctx, DbConnection &connection, const std::string &what)
{
    std::optional<DbResultSet> row = _OpenSQL(ctx, connection, kVersionQuery);
    requireConnections(ctx);
    requireStep(ctx, row.has_value(), "verze (" + what + ")");
    return row->eof() ? std::string() : row->asString(0);
}

void switchConstraintsOff(Context &ctx, ReinstallRun &run)
{
    enterStep(ctx, "VypniConstraints");
    run.progress.constraintsOff = true;
    ctx.pozice(ctx, 26);
    ctx.ui.setStatus(" Vypnutí constrainst");
    _log(ctx, "Z-Vypnutí constrainst", "0");
    run.steps.VypniConstraints(ctx, run.schema);
    ctx.pozice(ctx, 28);
    _log(ctx, "K-Vypnutí constrainst", "0");
    requireConnections(ctx);
}

void synchronizeTables(Context &ctx, ReinstallRun &run)
{
    enterStep(ctx, "kontrolaTab");
    run.progress.tablesChanged = true;
    ctx.ui.setStatus(" Kontrola tabulek");
    run.steps.kontrolaTab(ctx, run.schema);
    requireConnections(ctx);
}

// The reads that the changes depend on, all before the first change.
InstallScripts readInputs(Context &ctx, ReinstallRun &run)
{
    enterStep(ctx, "REI_INSTALSCRIPT");
    std::optional<InstallScripts> scripts = run.steps.readInstallScripts(ctx);
    requireStep(ctx, scripts.has_value(), "REI_INSTALSCRIPT (skripty nasazení nelze načíst, nic se nezměnilo)");
    enterStep(ctx, "REI_SLOUPCE");
    requireStep(ctx, run.steps.readColumnDescription(ctx, run.schema),
                "REI_SLOUPCE (popis sloupců nelze načíst, nic se nezměnilo)");
    return std::move(*scripts);
}

// False when the service was asked for and could not be installed.
bool installServiceWhenAsked(Context &ctx, const ReinstallRun &run, const std::string &name)
{
    const SetupState &state = ctx.state;
    if (state.FAutoStart || state.FZunaStart || state.FSluzbaStart)
        return true;
    const int index = NajdiDBIndex(state, name);
    if (index < 0)
        return true;
    const DBZuna &record = state.FSeznamDBZuna[static_cast<std::size_t>(index)];
    if (!record.InstalSluzba || record.JeInstalSluzba || !run.hooks.InstalujSluzbu)
        return true;
    enterStep(ctx, "InstalujSluzbu");
    if (run.hooks.InstalujSluzbu(ctx))
        return true;
    _log(ctx, "Služba databáze " + name + " se nenainstalovala", "0");
    return false;
}

// What a reinstall broken off after its first change leaves for the administrator.
std::vector<std::string> leftUndone(const ReinstallProgress &progress)
{
    std::vector<std::string> undone;
    if (progress.deployed)
        return undone;
    if (progress.objectsDropped)
        undone.push_back("programovatelné objekty (procedury, pohledy, triggery, funkce) byly zrušeny a nebyly znovu "
                         "nasazeny");
    if (progress.constraintsOff)
        undone.push_back("constrainty zůstaly vypnuté (NOCHECK) a indexy zrušené se neobnovily");
    if (progress.tablesChanged)
        undone.push_back("kontrola tabulek a sloupců nebyla dokončena");
    if (progress.samplesChanged)
        undone.push_back("vzorové tabulky a skripty po kontrole tabulek nebyly dokončeny");
    return undone;
}

// Steps 2-15; false only when the backup failed.
bool reinstall(Context &ctx, ReinstallRun &run)
{
    SetupState &state = ctx.state;
    if (!state.ADC_master || !state.ADC_INSTAL || !state.ADC_INSTAL->connected())
        throw DatabaseEnded("instalační databáze není připojena");
    state.FSeznamZrusindex.clear();
    ctx.ui.setCursor(CursorKind::Wait);
    ctx.ui.showPage("Tab_Krok1");

    if (state.ADC_data)
        state.ADC_data->close();
    state.FRei_databaze = state.FNazevDatabaze;
    const std::string name = state.FRei_databaze;
    // The record (NajdiDB) is empty for a database the list does not hold: /ZUNASTART
    // names its database without a listing. Whether it is on the server, the connection says.
    enterStep(ctx, "připojení");
    connectData(ctx);

    enterStep(ctx, "verze");
    const std::string install = readVersion(ctx, *state.ADC_INSTAL, "instalační databáze");
    const std::string current = readVersion(ctx, *state.ADC_data, "databáze " + name);
    recordVersionBefore(ctx, current);
    if (install < current) {
        ctx.ui.setCursor(CursorKind::Default);
        showText(ctx, versionsText(install, current) + "Stávající verze je novějsí než instalovaná, instalace ukončená");
        recordSkip(ctx, SkipReason::VersionGate);
        return true;
    }
    enterStep(ctx, "versionConfirmation");
    if (!versionConfirmation(ctx)) {
        ctx.ui.setCursor(CursorKind::Default);
        recordSkip(ctx, SkipReason::EditionDeclined);
        return true;
    }
    // Read-committed snapshot goes on with ROLLBACK IMMEDIATE: only here, once the users'
    // sessions have been handled and the database has passed both gates. The data
    // connection leaves the database for the switch and comes back.
    enterStep(ctx, "enableReadCommittedSnapshot");
    if (!enableReadCommittedSnapshot(ctx, name))
        throw DatabaseEnded("Chyba při připojení databáze " + name);
    enterStep(ctx, "UpravaLevel");
    UpravaLevel(ctx);
    requireConnections(ctx);
    enterStep(ctx, "BackupDatabaze");
    if (!run.hooks.BackupDatabaze) {
        _log(ctx, "Záloha databáze " + name + " není k dispozici, reinstalace se neprovede", "0");
        return false;
    }
    if (!run.hooks.BackupDatabaze(ctx))
        return false;
    requireConnections(ctx);

    logStart(ctx, run, install, current);
    InstallScripts scripts = readInputs(ctx, run);
    enterStep(ctx, "TvorbaVsechObjektu");
    run.progress.objectsDropped = true;
    requireStep(ctx, run.steps.TvorbaVsechObjektu(ctx), "TvorbaVsechObjektu");
    switchConstraintsOff(ctx, run);
    synchronizeTables(ctx, run);
    enterStep(ctx, "VzoroveTabulky");
    run.progress.samplesChanged = true;
    requireStep(ctx, run.steps.VzoroveTabulky(ctx, false), "VzoroveTabulky");
    enterStep(ctx, "Nasazenivseho");
    requireStep(ctx, run.steps.Nasazenivseho(ctx, std::move(scripts)), "Nasazenivseho");
    run.progress.deployed = true;

    ctx.ui.setCursor(CursorKind::Default);
    const bool serviceInstalled = installServiceWhenAsked(ctx, run, name);
    enterStep(ctx, "verze po reinstalaci");
    const std::string after = VerzeOld(ctx);
    requireConnections(ctx);
    recordReinstalled(ctx, after, !serviceInstalled);
    _log(ctx, "K TFrm_srvMain.VlastniInstalace database " + name, "0");
    return true;
}

void endDatabase(Context &ctx, const ReinstallRun &run, const std::string &text)
{
    const RunRecord &record = ctx.state.runRecord;
    const std::string step = record.connectionLoss ? record.connectionLoss->step : record.step;
    const std::vector<std::string> undone = leftUndone(run.progress);
    recordFailure(ctx, text, step, undone);
    _log(ctx, text, "0");
    for (const std::string &line : undone)
        _log(ctx, "Nedokončeno: " + line, "0");
    if (ctx.state.FHlasitChyby)
        showText(ctx, text);
    countRunError(ctx, text);
    ctx.ui.setCursor(CursorKind::Default);
}

bool masterLost(const Context &ctx)
{
    const std::optional<ConnectionLoss> &loss = ctx.state.runRecord.connectionLoss;
    return loss && loss->master;
}

} // namespace

std::string VerzeOld(Context &ctx)
{
    return _SQLString(ctx, *ctx.state.ADC_data, kVersionQuery);
}

std::string verzenew(Context &ctx)
{
    return _SQLString(ctx, *ctx.state.ADC_INSTAL, kVersionQuery);
}

bool VlastniInstalace(Context &ctx, ReinstallRun &run)
{
    _log(ctx, "Z TFrm_srvMain.VlastniInstalace - database " + ctx.state.FNazevDatabaze, "0");
    beginDatabaseRecord(ctx, ctx.state.FNazevDatabaze);
    clearConnectionLoss(ctx); // a lost master connection stays: nothing is sent any more
    run.progress = ReinstallProgress{};
    const bool backedUp = [&] {
        try {
            if (masterLost(ctx))
                throw DatabaseEnded("spojení se serverem (master nebo instalační databáze) bylo přerušeno");
            if (reinstall(ctx, run))
                return true;
            recordFailure(ctx, "Záloha databáze " + ctx.state.FRei_databaze + " se nezdařila, reinstalace přerušena",
                          "BackupDatabaze");
            return false;
        } catch (const std::exception &error) {
            endDatabase(ctx, run, "Chyba " + std::string(error.what()));
        } catch (...) {
            endDatabase(ctx, run, "Neznámá chyba ");
        }
        return true;
    }();
    ctx.state.runRecord.step.clear();
    clearConnectionLoss(ctx);
    // Without the master connection the run cannot go on: the rest of the batch is not run.
    return backedUp && !masterLost(ctx);
}

} // namespace zuna::engine
