// The launch of a reinstall run.
#include "engine/launch/reinstall_launch.h"

#include "database/sql_helpers.h"
#include "engine/launch/database_list.h"
#include "engine/launch/version_text.h"
#include "engine/copies/trial_leftover.h"
#include "engine/copies/trial_run.h"
#include "engine/run/run_messages.h"
#include "foundation/show_text.h"
#include "foundation/context.h"
#include "foundation/ini_file.h"
#include "foundation/text_util.h"
#include "foundation/trace_log.h"
#include "foundation/trace_scope.h"
#include "reporting/run_report.h"
#include "users/connected_users.h"
#include "foundation/unicode_case.h"

#include <algorithm>

namespace zuna::launch {

namespace {

using reporting::finishRunReport;

// Drives a reinstall from the list step through preparation and session handling to the loop over
// the chosen databases, and rehearses one as a trial. The steps talk through the setup state: the
// list step fills FSeznamDBZuna, preparation turns it into dx_seznam, and the loop hands one name
// at a time to the install hook in FNazevDatabaze. The list step must come first, because it signs
// in on the master connection and checks the lock. When users are still connected in an attended
// run, control goes back to the window and Act_PokracovatExecute resumes it. Unattended runs end
// those sessions themselves and finish by closing the window.
constexpr const char *kInstalacePrerusena = "Instalace přerušena";

// Wider than unattended(): it also covers FZunaStart, where a person is present but the database
// is already given.
bool anyMode(const SetupState &st)
{
    return st.FAutoStart || st.FZunaStart || st.FSluzbaStart;
}

void show(const LaunchHooks &hooks, std::string_view control, bool visible)
{
    if (hooks.showControl)
        hooks.showControl(control, visible);
}

void enable(const LaunchHooks &hooks, std::string_view control, bool enabled)
{
    if (hooks.enableControl)
        hooks.enableControl(control, enabled);
}

void listsChanged(const LaunchHooks &hooks)
{
    if (hooks.listsChanged)
        hooks.listsChanged();
}

// A routine that is not wired gives the answer that stops the launch safely.
bool call(const std::function<bool()> &hook, bool missing)
{
    return hook ? hook() : missing;
}

// Step 6 of "Spustit reinstalaci": the databases of the run, in list order.
std::vector<std::string> chosenDatabases(const SetupState &st)
{
    std::vector<std::string> chosen;
    for (std::size_t i = 0; i < st.FSeznamDBZuna.size(); ++i) {
        const std::string &name = st.FSeznamDBZuna[i].Nazev;
        // The selection holds row positions in FSeznamDBZuna, not names, so it is valid only for
        // the list as it was when the rows were picked.
        const bool selected = std::find(st.dxListBoxSelected.begin(), st.dxListBoxSelected.end(),
                                        static_cast<int>(i)) != st.dxListBoxSelected.end();
        const bool named = equalsFolded(name, st.FRei_databaze);
        // With databases A, B, C and rows 0 and 2 selected, an attended run gets A and C. With
        // FAutoStart set and FRei_databaze "B" the selection is ignored and only B is taken.
        if ((st.FAutoStart || st.FSluzbaStart) ? named : selected)
            chosen.push_back(name);
    }
    return chosen;
}

bool anySessions(Context &ctx)
{
    bool found = false;
    // The call stands to the left of "|| found", so each database is queried even after a hit;
    // swapping the operands would skip the rest.
    for (const std::string &name : ctx.state.dx_seznam)
        found = users::existPripojeniUzivatele(ctx, toUpper(name)) || found;
    return found;
}

// Step 11: the unattended modes end every session on the chosen databases.
void disconnectAll(Context &ctx)
{
    users::SessionList list;
    list.open(ctx);
    // The filter must be set before rows() is read below, because those rows are the sessions that
    // get ended.
    list.setFilter(ctx, ctx.state.dx_seznam);
    users::UkoncitUzivatele(ctx, list.rows());
}

bool serviceQuestionRefused(Context &ctx)
{
    const SetupState &st = ctx.state;
    if (anyMode(st))
        return false;
    // The question is needed only if some chosen database is to get a service that it does not
    // have yet.
    const bool newService = std::any_of(st.dx_seznam.begin(), st.dx_seznam.end(), [&](const std::string &name) {
        const DBZuna db = NajdiDB(st, name);
        return db.InstalSluzba && !db.JeInstalSluzba;
    });
    if (!newService)
        return false;
    // The answer is negated: true means the administrator said no and the run must stop.
    return !engine::askUpozorneni(ctx,
                                  "Bude se instalovat služba pro ZUNA, která může na konci instalace vyžadovat zvýšená "
                                  "oprávnění pro instalaci, která je nutno potvrdit.\r\n Lze pokračovat v instalaci ?");
}

// Puts the window back to a state from which another run can be started: the panel and both
// buttons return and the selection page is shown. The report is finished before the message box,
// so it does not wait for someone to close the box.
void stopRun(Context &ctx, const LaunchHooks &hooks, const std::string &name)
{
    _error(ctx, "Chyba", "Reinstalace databáze " + name + " se nezdařila", true);
    finishRunReport(ctx);
    showText(ctx, kInstalacePrerusena);
    // The viewer is modal: in an unattended run no one would close it.
    if (hooks.showLog && !unattended(ctx.state))
        hooks.showLog();
    show(hooks, "Panel_OS", true);
    enable(hooks, "B_reinstalace", true);
    enable(hooks, "B_zpet", true);
    ctx.ui.showPage("Tab_Vyber");
}

void finishUnattended(Context &ctx, const LaunchHooks &hooks)
{
    const SetupState &st = ctx.state;
    // Only the first argument is looked at, in any letter case: "/reinstauto" in front counts, the
    // same switch in second place does not.
    const bool reinstAuto = !st.commandLine.empty() && toUpper(st.commandLine.front()) == "/REINSTAUTO";
    const std::string zunaPath = readSetting(ctx, "AUTOSTART", "zuna_path");
    if (reinstAuto && !zunaPath.empty() && hooks.openPath)
        hooks.openPath(zunaPath);
    if (hooks.closeMainWindow)
        hooks.closeMainWindow();
}

void finishInteractive(Context &ctx, const LaunchHooks &hooks)
{
    show(hooks, "LL_Log", true);
    // The log opens by itself only after a run with errors; otherwise the link shown above is the
    // way to it.
    if (ctx.state.FBylaChyba && hooks.showLog)
        hooks.showLog();
    showText(ctx, "Konec reinstalace");
}

bool runDatabases(Context &ctx, const LaunchHooks &hooks)
{
    SetupState &st = ctx.state;
    // The loop walks a copy, so a hook that changes dx_seznam cannot upset the iteration.
    const std::vector<std::string> chosen = st.dx_seznam;
    for (const std::string &name : chosen) {
        // The install hook takes no argument and learns its database from this field, so it must
        // be set before the call.
        st.FNazevDatabaze = name;
        if (hooks.setDatabaze)
            hooks.setDatabaze(name);
        // The first failure ends the batch: with A, B, C and a failure in B, A stays reinstalled
        // and C is not started. An unwired hook counts as a failure.
        if (!call(hooks.VlastniInstalace, false)) {
            stopRun(ctx, hooks, name);
            return false;
        }
    }
    return true;
}

bool reinstalace(Context &ctx, const LaunchHooks &hooks)
{
    // The question comes before any control is changed, so a refusal has nothing to restore.
    if (serviceQuestionRefused(ctx)) {
        showText(ctx, kInstalacePrerusena);
        finishRunReport(ctx, StartFailure::Stopped);
        return false;
    }
    show(hooks, "Panel_OS", false);
    enable(hooks, "B_reinstalace", false);
    enable(hooks, "B_zpet", false);
    // stopRun has already finished the report and enabled the buttons, so nothing is left to do
    // here.
    if (!runDatabases(ctx, hooks))
        return false;
    enable(hooks, "B_reinstalace", true);
    enable(hooks, "B_zpet", true);
    _log(ctx, "Konec instalace", "0");
    for (int i = 0; i < 8; ++i)
        _log(ctx, "", "0");
    if (hooks.OdesliMail)
        hooks.OdesliMail();
    // An empty dx_seznam passes through the loop as a success, so this is where the report learns
    // that there was nothing to reinstall.
    finishRunReport(ctx, ctx.state.dx_seznam.empty() ? StartFailure::DatabaseNotOnServer : StartFailure::None);
    if (unattended(ctx.state))
        finishUnattended(ctx, hooks);
    else
        finishInteractive(ctx, hooks);
    return true;
}

bool listStep(Context &ctx, const LaunchHooks &hooks)
{
    SetupState &st = ctx.state;
    reporting::beginRunReport(ctx);
    show(hooks, "B_Instal", false);
    st.TichyRezim = true;
    ctx.ui.setCursor(CursorKind::Wait);
    // An unwired sign-in counts as done, which leaves the decision to the check of the master
    // connection below.
    const bool signedIn = call(hooks.prihlaseni, true);
    if (!signedIn || !st.ADC_master || !st.ADC_master->connected()) {
        ctx.ui.setCursor(CursorKind::Default);
        show(hooks, "B_Instal", true);
        finishRunReport(ctx, StartFailure::LoginRefused);
        return false;
    }
    // The local address is looked up only when FNeSluzbaini is not set.
    const bool noService = st.FNeSluzbaini || inHouse(ctx, _LocalIP());
    if (call(hooks.KontrolaInstalace, true)) {
        ctx.ui.setCursor(CursorKind::Default);
        show(hooks, "B_Instal", true);
        // Closing master makes the next attempt sign in again. It also keeps the rule
        // ZkusebniReinstalace relies on: a connected master means that the lock check was passed.
        st.ADC_master->close();
        finishRunReport(ctx, StartFailure::LockHeld);
        return false;
    }
    // The lock is ours: no other reinstall or trial can be using a copy left by a trial now.
    trial::offerLeftoverCopy(ctx);
    // The result is only kept for the caller; the page is shown and the cursor restored even when
    // the listing failed.
    const bool listed = listProductDatabases(ctx, noService);
    listsChanged(hooks);
    ctx.ui.showPage("Tab_Vyber");
    ctx.ui.setCursor(CursorKind::Default);
    call(hooks.KontrolaVerzeServeru, true); // its messages inform; the result does not matter here
    return listed;
}

// Steps 1 to 6 of "Spustit reinstalaci"; false when the launch stops.
bool prepare(Context &ctx, const LaunchHooks &hooks)
{
    SetupState &st = ctx.state;
    // These two modes check the lock again before the run; in the others the check of the list
    // step is the only one.
    if ((st.FZunaStart || st.FSluzbaStart) && call(hooks.KontrolaInstalace, true)) {
        ctx.ui.setCursor(CursorKind::Default);
        finishRunReport(ctx, StartFailure::LockHeld);
        return false;
    }
    // Here the version check decides, unlike in the list step, where the same hook only informs.
    if (!call(hooks.KontrolaVerzeServeru, true)) {
        finishRunReport(ctx, StartFailure::ServerVersion);
        return false;
    }
    // A "no" leaves before the page, the buttons or the progress have changed.
    if (!unattended(st) && !engine::askUpozorneni(ctx, "Opravdu spustit reinstalaci na verzi " + getRverze(ctx) + " ?"))
        return false;
    ctx.ui.showPage("Tab_Krok1");
    enable(hooks, "B_reinstalace", false);
    ctx.ui.processEvents();
    if (hooks.setHlaseni)
        hooks.setHlaseni(" Příprava reinstalační databáze ");
    ctx.pozice(ctx, 3);
    // Only a run without a start mode depends on the selection; the others take their database
    // from FRei_databaze.
    if (st.dxListBoxSelected.empty() && !anyMode(st)) {
        _error(ctx, "Chyba", "Není vybraná žádná databáze ", true);
        return false;
    }
    ctx.ui.setCursor(CursorKind::Wait);
    // With FZunaStart, dx_seznam was already filled by CreateTab_UvodzZuna and must not be rebuilt
    // from a selection that this mode does not use.
    if (!st.FZunaStart) {
        st.dx_seznam = chosenDatabases(st);
        listsChanged(hooks);
        // The missing database is reported but preparation still succeeds: the run goes on with an
        // empty list, so its normal ending writes the report and closes the window.
        if (st.dx_seznam.empty() && (st.FAutoStart || st.FSluzbaStart))
            _error(ctx, "Chyba", "Databáze " + st.FRei_databaze + " na serveru není, nic se nereinstaluje", true);
    }
    return true;
}

// "Spustit reinstalaci" after its preparation: sessions, the install database, the run.
bool uprava(Context &ctx, const LaunchHooks &hooks)
{
    SetupState &st = ctx.state;
    if (!prepare(ctx, hooks))
        return false;
    // The data connection may still be in a database of this run (an earlier run, a
    // report): it would count as a user's session, be ended with them and block the
    // switches that need the database alone. Each reinstall opens it again.
    if (st.ADC_data)
        st.ADC_data->close();
    bool sessions = anySessions(ctx);
    // FZunaStart and FSluzbaStart use the install database as it is; the other runs restore it
    // first and stop if that fails or the hook is not wired.
    if (!st.FZunaStart && !st.FSluzbaStart && !call(hooks.ObnovaDat, false)) {
        ctx.ui.setCursor(CursorKind::Default);
        finishRunReport(ctx, StartFailure::InstallDatabaseNotRestored);
        return false;
    }
    ctx.pozice(ctx, 0);
    if (unattended(st) && sessions) {
        disconnectAll(ctx);
        // Clearing the flag sends the unattended run on to the reinstall below and not to the
        // users page, where it would wait for a person.
        sessions = false;
    }
    enable(hooks, "B_reinstalace", true);
    if (sessions) {
        ctx.ui.setCursor(CursorKind::Default);
        ctx.ui.showPage("Tab_Uzivatele");
        if (hooks.Tab_UzivateleEnter)
            hooks.Tab_UzivateleEnter();
        // True although nothing has been reinstalled yet: the run is only waiting for
        // Act_PokracovatExecute, and false would make Start report a stop.
        return true;
    }
    ctx.ui.showPage("Tab_Krok1");
    ctx.ui.setCursor(CursorKind::Default);
    const bool done = B_reinstalaceClick(ctx, hooks);
    // A finished run has enabled the button again, and so has a stopped one, so it is disabled
    // only after the call returns.
    enable(hooks, "B_reinstalace", false);
    return done;
}

// The trial after the list step: the server version, the install database, the trial itself.
void trialAfterList(Context &ctx, const LaunchHooks &hooks, const std::string &database)
{
    SetupState &st = ctx.state;
    if (!call(hooks.KontrolaVerzeServeru, true)) {
        finishRunReport(ctx, StartFailure::ServerVersion);
        return;
    }
    if (!call(hooks.ObnovaDat, false)) {
        finishRunReport(ctx, StartFailure::InstallDatabaseNotRestored);
        return;
    }
    ctx.ui.setCursor(CursorKind::Wait);
    const trial::TrialResult result = trial::runTrial(ctx, database);
    ctx.ui.setCursor(CursorKind::Default);
    // The early returns above leave trialExitCode untouched, which is how ZkusebniReinstalace
    // tells a trial that did not run.
    st.trialExitCode = result.exitCode;
    // One box for the administrator; an unattended run has the log, setupzunaZ.json and its
    // exit code, and a box there would hold the process for the message time.
    if (unattended(st))
        return;
    MessageRequest summary;
    summary.text = result.summary + "\r\nPodrobnosti jsou v logu.";
    summary.caption = "Zkušební reinstalace";
    summary.type = result.exitCode == trial::kTrialClean ? MsgDlgType::Information : MsgDlgType::Warning;
    ctx.ui.showMessage(summary);
}

} // namespace

bool ZkusebniReinstalace(Context &ctx, const LaunchHooks &hooks, const std::string &database)
{
    TraceScope trace(ctx, "TFrm_srvMain.ZkusebniReinstalace");
    SetupState &st = ctx.state;
    // Set before any check, so that each early exit reads as "not run" and a code from an earlier
    // trial cannot be taken for this one.
    st.trialExitCode = trial::kTrialNotRun;
    if (database.empty()) {
        _error(ctx, "Chyba", "Není vybraná žádná databáze ", true);
        return false;
    }
    // The list step has signed in and taken the lock; a trial started before it does both.
    if ((!st.ADC_master || !st.ADC_master->connected()) && !B_InstalClick(ctx, hooks))
        return false;
    trialAfterList(ctx, hooks, database);
    return st.trialExitCode != trial::kTrialNotRun;
}

bool unattended(const SetupState &state)
{
    return unattendedRun(state);
}

int messageTimeoutSeconds(const Context &ctx)
{
    // Accepts 1 to 86400 seconds, which is one day: "90" gives 90, while "0", "-5", "86401" and
    // text give kDefaultMessageTimeout, 600. The upper limit also keeps the cast to int below in
    // range.
    const std::optional<long long> seconds = wholeNumber(trim(readLocalSetting(ctx, "AUTOSTART", "MessageTimeout")));
    if (!seconds || *seconds <= 0 || *seconds > 86400)
        return kDefaultMessageTimeout;
    return static_cast<int>(*seconds);
}

std::string getRverze(const Context &ctx)
{
    return versionText(ctx.state, ctx.state.Lx_NovaVerze, readSetting(ctx, "SQL", "DATABAZEINSTAL"));
}

bool B_InstalClick(Context &ctx, const LaunchHooks &hooks)
{
    TraceScope trace(ctx, "TFrm_srvMain.B_InstalClick");
    const bool listed = listStep(ctx, hooks);
    return listed;
}

bool B_UpravaClick(Context &ctx, const LaunchHooks &hooks)
{
    TraceScope trace(ctx, "TFrm_srvMain.B_UpravaClick");
    const bool ran = uprava(ctx, hooks);
    return ran;
}

bool B_reinstalaceClick(Context &ctx, const LaunchHooks &hooks)
{
    _log(ctx, "Z TFrm_srvMain.B_reinstalaceClick", "9");
    const bool done = reinstalace(ctx, hooks);
    _log(ctx, "K TFrm_srvMain.B_reinstalaceClick", "0");
    return done;
}

void Act_PokracovatExecute(Context &ctx, const LaunchHooks &hooks)
{
    TraceScope trace(ctx, "TFrm_srvMain.Act_PokracovatExecute");
    ctx.ui.showPage("Tab_Krok1");
    // Goes on with the dx_seznam that the preparation left; neither the preparation nor the
    // session check is repeated.
    B_reinstalaceClick(ctx, hooks);
    enable(hooks, "B_reinstalace", false);
}

void Start(Context &ctx, const LaunchHooks &hooks)
{
    TraceScope trace(ctx, "TFrm_srvMain.Start");
    // Trial mode leaves out B_UpravaClick altogether and closes the window at once, whether or not
    // the trial ran.
    if (ctx.state.FZkouska) {
        if (B_InstalClick(ctx, hooks))
            trialAfterList(ctx, hooks, ctx.state.FRei_databaze);
        if (hooks.closeMainWindow)
            hooks.closeMainWindow();
        return;
    }
    const bool done = B_InstalClick(ctx, hooks) && B_UpravaClick(ctx, hooks);
    if (!done)
        finishRunReport(ctx, StartFailure::Stopped); // a stop not reported above; once per run
    // Only an unattended run that ended early needs the timed close; one that reached its end was
    // already closed by finishUnattended.
    if (!done && unattended(ctx.state) && hooks.closeMainWindowAfter) {
        const int seconds = messageTimeoutSeconds(ctx);
        _log(ctx,
             "Automatická reinstalace skončila předčasně; okno se zavře za " + std::to_string(seconds) +
                 " s, pokud je nikdo nezavře",
             "0");
        hooks.closeMainWindowAfter(seconds);
    }
}

} // namespace zuna::launch
