// VlastniInstalace: one database, step by step.
#include "engine/run/reinstall_run.h"

#include "database/connection_routines.h"
#include "database/sql_helpers.h"
#include "engine/run/database_settings.h"
#include "engine/run/run_messages.h"
#include "engine/run/run_recording.h"
#include "foundation/context.h"
#include "foundation/database_records.h"
#include "foundation/secret_mask.h"
#include "foundation/trace_log.h"

#include <exception>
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

void switchConstraintsOff(Context &ctx, ReinstallRun &run)
{
    ctx.pozice(ctx, 26);
    ctx.ui.setStatus(" Vypnutí constrainst");
    _log(ctx, "Z-Vypnutí constrainst", "0");
    run.steps.VypniConstraints(ctx, run.schema);
    ctx.pozice(ctx, 28);
    _log(ctx, "K-Vypnutí constrainst", "0");
}

void synchronizeTables(Context &ctx, ReinstallRun &run)
{
    ctx.ui.setStatus(" Kontrola tabulek");
    run.steps.kontrolaTab(ctx, run.schema);
    // An empty description stopped the synchronization before it changed anything; the
    // rest would deploy objects over tables that were never checked.
    const InstallSchema &description = run.schema.ADS_CreateTable;
    requireStep(ctx, !(description.isOpen() && description.empty()), "kontrolaTab (popis sloupců REI_SLOUPCE je prázdný)");
}

void installServiceWhenAsked(Context &ctx, const ReinstallRun &run, const std::string &name)
{
    const SetupState &state = ctx.state;
    if (state.FAutoStart || state.FZunaStart || state.FSluzbaStart)
        return;
    const int index = NajdiDBIndex(state, name);
    if (index < 0)
        return;
    const DBZuna &record = state.FSeznamDBZuna[static_cast<std::size_t>(index)];
    if (record.InstalSluzba && !record.JeInstalSluzba && run.hooks.InstalujSluzbu)
        run.hooks.InstalujSluzbu(ctx);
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
    connectData(ctx);

    const std::string install = verzenew(ctx);
    const std::string current = VerzeOld(ctx);
    recordVersionBefore(ctx, current);
    if (install < current) {
        ctx.ui.setCursor(CursorKind::Default);
        showText(ctx, versionsText(install, current) + "Stávající verze je novějsí než instalovaná, instalace ukončená");
        recordSkip(ctx, SkipReason::VersionGate);
        return true;
    }
    if (!versionConfirmation(ctx)) {
        ctx.ui.setCursor(CursorKind::Default);
        recordSkip(ctx, SkipReason::EditionDeclined);
        return true;
    }
    // Read-committed snapshot goes on with ROLLBACK IMMEDIATE: only here, once the users'
    // sessions have been handled and the database has passed both gates. The data
    // connection leaves the database for the switch and comes back.
    if (!enableReadCommittedSnapshot(ctx, name))
        throw DatabaseEnded("Chyba při připojení databáze " + name);
    UpravaLevel(ctx);
    if (!run.hooks.BackupDatabaze) {
        _log(ctx, "Záloha databáze " + name + " není k dispozici, reinstalace se neprovede", "0");
        return false;
    }
    if (!run.hooks.BackupDatabaze(ctx))
        return false;

    logStart(ctx, run, install, current);
    requireStep(ctx, run.steps.TvorbaVsechObjektu(ctx), "TvorbaVsechObjektu");
    switchConstraintsOff(ctx, run);
    synchronizeTables(ctx, run);
    requireStep(ctx, run.steps.VzoroveTabulky(ctx, false), "VzoroveTabulky");
    requireStep(ctx, run.steps.Nasazenivseho(ctx), "Nasazenivseho");

    ctx.ui.setCursor(CursorKind::Default);
    installServiceWhenAsked(ctx, run, name);
    recordReinstalled(ctx, VerzeOld(ctx));
    _log(ctx, "K TFrm_srvMain.VlastniInstalace database " + name, "0");
    return true;
}

void endDatabase(Context &ctx, const std::string &text)
{
    recordFailure(ctx, text);
    _log(ctx, text, "0");
    if (ctx.state.FHlasitChyby)
        showText(ctx, text);
    countRunError(ctx, text);
    ctx.ui.setCursor(CursorKind::Default);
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
    try {
        if (reinstall(ctx, run))
            return true;
        recordFailure(ctx, "Záloha databáze " + ctx.state.FRei_databaze + " se nezdařila, reinstalace přerušena");
        return false;
    } catch (const std::exception &error) {
        endDatabase(ctx, "Chyba " + std::string(error.what()));
    } catch (...) {
        endDatabase(ctx, "Neznámá chyba ");
    }
    return true;
}

} // namespace zuna::engine
