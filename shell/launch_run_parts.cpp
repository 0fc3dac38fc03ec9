// The reinstall launch's routines of the other parts: the reinstall run and the reports.
#include "shell/launch_run_parts.h"

#include "database/connection_routines.h"
#include "database/sql_helpers.h"
#include "engine/launch/database_list.h"
#include "engine/launch/reinstall_launch.h"
#include "engine/run/database_settings.h"
#include "engine/run/install_restore.h"
#include "engine/run/reinstall_lock.h"
#include "engine/run/reinstall_run.h"
#include "engine/copies/database_backup.h"
#include "foundation/context.h"
#include "foundation/database_records.h"
#include "reporting/odesli_mail.h"
#include "reporting/run_report.h"
#include "services/service_handover.h"
#include "ui/qt_text.h"
#include "users/message_send.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QUrl>

#include <memory>

namespace zuna {

namespace {


// Supplies the routines that the reinstall launch calls. launchRunParts() creates one
// ReinstallRun, gives it the hooks for backup, service, messages, opening addresses and ending the
// program, and lets four of the returned functions share it through a shared_ptr, so it lives as
// long as they do. The other functions need nothing beyond their arguments.
engine::ReinstallHooks reinstallHooks()
{
    engine::ReinstallHooks hooks;
    hooks.BackupDatabaze = [](Context &ctx) {
        // The record is a copy, so setting its name below leaves the list in the state untouched.
        DBZuna record = NajdiDB(ctx.state, ctx.state.FRei_databaze);
        record.Nazev = ctx.state.FRei_databaze; // the empty record of an unlisted database names none
        return BackupDatabaze(ctx, record);
    };
    hooks.InstalujSluzbu = [](Context &ctx) { return services::InstalujSluzbu(ctx); };
    hooks.send = [](Context &ctx, const std::string &host, const std::string &text) { users::send(ctx, host, text); };
    hooks.openUrl = [](Context &, const std::string &url) { QDesktopServices::openUrl(QUrl(toQ(url))); };
    // Only tells the event loop to end with this code; the routine that called terminate carries
    // on and has to return by itself.
    hooks.terminate = [](Context &) { QCoreApplication::exit(reporting::kExitNothingStarted); };
    hooks.labelVerze = "ZUNA - Instalace a reinstalace databáze 2026.10.1";
    return hooks;
}

} // namespace

LaunchRunParts launchRunParts()
{
    auto run = std::make_shared<engine::ReinstallRun>();
    run->hooks = reinstallHooks();
    LaunchRunParts parts;
    parts.KontrolaInstalace = [](Context &ctx) {
        engine::usePozice(ctx); // the progress moves the lock row too
        return engine::KontrolaInstalace(ctx);
    };
    parts.KontrolaVerzeServeru = [run](Context &ctx) { return engine::KontrolaVerzeServeru(ctx, run->hooks); };
    parts.VratLevel = [](Context &ctx, const std::string &name) {
        return std::to_string(engine::VratLevel(ctx, name));
    };
    parts.ObnovaDat = [run](Context &ctx) { return engine::ObnovaDat(ctx, run->hooks); };
    // Gets the whole run and not just its hooks; as the object is shared, what is stored in it is
    // still there at the next call.
    parts.VlastniInstalace = [run](Context &ctx) { return engine::VlastniInstalace(ctx, *run); };
    parts.OdesliMail = [](Context &ctx) { reporting::OdesliMail(ctx, {launch::getRverze(ctx), {}}); };
    parts.ZruseniMrize = [](Context &ctx) { engine::ZruseniMrize(ctx); };
    parts.ZmenaLevel = [run](Context &ctx, const std::string &database, const std::string &level,
                             const std::function<void()> &refresh) {
        // Works on a copy, so that this call's refresh does not stay in the shared hooks, where a
        // later routine could call it after what it refers to is gone.
        engine::ReinstallHooks hooks = run->hooks;
        hooks.refreshPanel = [refresh](Context &) { refresh(); };
        engine::ZmenaLevel(ctx, hooks, database, level);
    };
    return parts;
}

} // namespace zuna
