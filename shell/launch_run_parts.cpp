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
#include "environment/database_backup.h"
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

constexpr const char *kEditionQuery = "SELECT TYPVERZE FROM T09VERZE WHERE PORADI = 80";
constexpr const char *kInstallEditionQuery = "SELECT TYPVERZE FROM R_T09VERZE WHERE PORADI = 80";

engine::ReinstallHooks reinstallHooks()
{
    engine::ReinstallHooks hooks;
    hooks.BackupDatabaze = [](Context &ctx) {
        return BackupDatabaze(ctx, NajdiDB(ctx.state, ctx.state.FRei_databaze));
    };
    hooks.InstalujSluzbu = [](Context &ctx) { return services::InstalujSluzbu(ctx); };
    hooks.send = [](Context &ctx, const std::string &host, const std::string &text) { users::send(ctx, host, text); };
    hooks.openUrl = [](Context &, const std::string &url) { QDesktopServices::openUrl(QUrl(toQ(url))); };
    hooks.terminate = [](Context &) { QCoreApplication::exit(reporting::kExitNothingStarted); };
    hooks.labelVerze = "ZUNA - Instalace a reinstalace databáze 2026.10.1";
    return hooks;
}

// Whether the database will pass the version and edition gates, read without a question:
// the install version is not older and the editions agree.
bool passesGates(Context &ctx, const std::string &name)
{
    SetupState &st = ctx.state;
    DbConnection *data = connectionOf(ctx, ConnectionRole::Data);
    if (!data || !st.ADC_INSTAL || !st.ADC_INSTAL->connected())
        return false;
    data->close();
    data->setConnectionString(Sestavuj(ctx, name));
    if (!connectWithHooks(ctx, *data, ConnectionRole::Data))
        return false;
    if (engine::verzenew(ctx) < engine::VerzeOld(ctx))
        return false;
    const std::string current = _SQLString(ctx, *data, kEditionQuery);
    const std::string install = _SQLString(ctx, *st.ADC_INSTAL, kInstallEditionQuery);
    return (current.empty() && install.empty()) || current == install;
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
    parts.enableReadCommittedSnapshot = [](Context &ctx, const std::string &name) {
        engine::enableReadCommittedSnapshot(ctx, name);
    };
    parts.passesGates = passesGates;
    parts.VratLevel = [](Context &ctx, const std::string &name) {
        return std::to_string(engine::VratLevel(ctx, name));
    };
    parts.ObnovaDat = [run](Context &ctx) { return engine::ObnovaDat(ctx, run->hooks); };
    parts.VlastniInstalace = [run](Context &ctx) { return engine::VlastniInstalace(ctx, *run); };
    parts.OdesliMail = [](Context &ctx) { reporting::OdesliMail(ctx, {launch::getRverze(ctx), {}}); };
    parts.ZruseniMrize = [](Context &ctx) { engine::ZruseniMrize(ctx); };
    parts.ZmenaLevel = [run](Context &ctx, const std::string &database, const std::string &level,
                             const std::function<void()> &refresh) {
        engine::ReinstallHooks hooks = run->hooks;
        hooks.refreshPanel = [refresh](Context &) { refresh(); };
        engine::ZmenaLevel(ctx, hooks, database, level);
    };
    return parts;
}

} // namespace zuna
