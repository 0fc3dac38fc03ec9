// The new-version page of the product-started modes.
#include "engine/launch/new_version_page.h"

#include "database/connection_routines.h"
#include "database/sql_helpers.h"
#include "engine/launch/database_list.h"
#include "foundation/context.h"
#include "foundation/trace_log.h"
#include "foundation/trace_scope.h"

namespace zuna::launch {

namespace {

// Gathers what the new-version page shows, taking one build-stamp query from two databases: the
// install database gives the new version, the data database the current one. The connections are
// set up in the order master, install, data, and each is re-pointed before anything is read
// through it. A database that cannot be reached leaves its fields empty instead of stopping the
// page. The same values also go into the shared setup state, where the version text and the
// reinstall step find them later.
constexpr const char *kBuildStampQuery = "select DATUMCOMPILACE  FROM REI_AKTMODULY WHERE SOUBOR = 'ZUNA.EXE'";

DbConnection *connectAs(Context &ctx, ConnectionRole role, const std::string &connectionString)
{
    DbConnection *connection = connectionOf(ctx, role);
    if (!connection)
        return nullptr;
    // Closing comes before the new string is set, so the connect below starts a session on the new
    // target and does not carry on an old one.
    connection->close();
    connection->setConnectionString(connectionString);
    // A failed connect is only logged and the connection is still returned, so a caller must test
    // connected() and not just the pointer.
    if (!connectWithHooks(ctx, *connection, role))
        _log(ctx, "Připojení k databázi " + connection->databaseName() + " se nezdařilo", "0");
    return connection;
}

std::string readText(Context &ctx, DbConnection *connection, const char *sql)
{
    if (!connection || !connection->connected())
        return {};
    return _SQLString(ctx, *connection, sql);
}

} // namespace

std::string stampDate(const std::string &stamp)
{
    // Only the length is checked, not that the characters are digits. "202610260954" gives
    // "26.10.2026".
    if (stamp.size() < 8)
        return {};
    return stamp.substr(6, 2) + "." + stamp.substr(4, 2) + "." + stamp.substr(0, 4);
}

std::string stampDateTime(const std::string &stamp)
{
    if (stamp.size() < 12)
        return {};
    return stampDate(stamp) + " " + stamp.substr(8, 2) + ":" + stamp.substr(10, 2);
}

NewVersionPage CreateTab_UvodzZuna(Context &ctx, const LaunchHooks &hooks)
{
    TraceScope trace(ctx, "TFrm_srvMain.CreateTab_UvodzZuna");
    SetupState &st = ctx.state;
    connectAs(ctx, ConnectionRole::Master, GetSQLMaster(ctx));
    st.FNAZEVINSTAL = "ZIVUZ_INSTALC";
    SetSQLInstal(ctx, Sestavuj(ctx, "ZIVUZ_INSTALC"));
    if (hooks.showControl)
        hooks.showControl("Group_Sluzba", false);
    DbConnection *install = connectAs(ctx, ConnectionRole::Install, st.FSQLInstal);
    DbConnection *data = connectAs(ctx, ConnectionRole::Data, Sestavuj(ctx, st.FRei_databaze));
    st.FObnovainstal = true;

    NewVersionPage page;
    page.lx_Databaze = st.FRei_databaze;
    page.Lx_NovaVerze = readText(ctx, install, kBuildStampQuery);
    page.lx_Aktualniverze = readText(ctx, data, kBuildStampQuery);
    page.Lx_NazevFirmy = readText(ctx, data, "select NAZEV from C09501I");
    page.lx_NovaVerzeDatum = stampDate(page.Lx_NovaVerze);
    page.Lx_AktualniVerzedatum = stampDate(page.lx_Aktualniverze);
    // A filled FVerzeInstal also switches versionText to its "ze dne" form; an install stamp that
    // is missing or too short leaves it empty.
    st.FVerzeInstal = stampDateTime(page.Lx_NovaVerze);
    st.Lx_NovaVerze = page.Lx_NovaVerze;
    st.FStringVerze = {";" + page.Lx_NovaVerze};
    // The data connection is needed only for the reads above, while master and install stay open.
    if (data)
        data->close();
    st.dx_seznam = {st.FRei_databaze};
    // No listing runs in this mode: the database gets the record the listing would make,
    // so its backup follows [SQL] backup as the window's check box shows it.
    st.FSeznamDBZuna.clear();
    // Without a connected master the record list stays empty, although dx_seznam already names the
    // database.
    if (st.ADC_master && st.ADC_master->connected())
        st.FSeznamDBZuna.push_back(databaseRecord(ctx, st.FRei_databaze, st.FNeSluzbaini));
    if (hooks.listsChanged)
        hooks.listsChanged();
    return page;
}

} // namespace zuna::launch
