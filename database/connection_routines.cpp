// Connection strings, the command-timeout rule and the steps around each connect.
#include "database/connection_routines.h"

#include "foundation/context.h"
#include "foundation/ini_file.h"
#include "database/odbc/odbc_settings.h"
#include "foundation/secret_mask.h"
#include "database/sql_helpers.h"
#include "foundation/text_util.h"
#include "foundation/trace_log.h"

namespace zuna {

namespace {

// {value} with every } doubled: the value can never end early and add keys.
std::string braced(std::string_view value)
{
    std::string out = "{";
    for (char c : value) {
        out += c;
        if (c == '}')
            out += '}';
    }
    out += '}';
    return out;
}

bool isThisMachine(std::string_view host)
{
    return host == "." || equalsNoCase(host, "(local)") || equalsNoCase(host, "localhost");
}

// FreeTDS knows neither "(local)" nor "."; the instance part stays for the browser service.
std::string serverForDriver(std::string_view server, std::string_view driver)
{
    if (!isFreeTdsDriver(driver))
        return std::string(server);
    const std::size_t backslash = server.find('\\');
    const std::string_view host = server.substr(0, backslash);
    if (!isThisMachine(host))
        return std::string(server);
    const std::string_view instance =
        backslash == std::string_view::npos ? std::string_view() : server.substr(backslash);
    return "127.0.0.1" + std::string(instance);
}

std::unique_ptr<DbConnection> &slotOf(SetupState &state, ConnectionRole role)
{
    switch (role) {
    case ConnectionRole::Master:
        return state.ADC_master;
    case ConnectionRole::Install:
        return state.ADC_INSTAL;
    case ConnectionRole::Data:
        break;
    }
    return state.ADC_data;
}

} // namespace

std::string SestavCS(Context &ctx, std::string_view server, std::string_view user, std::string_view pass,
                     std::string_view db)
{
    _log(ctx, "Z TFrm_srvMain.SestavCS Server: " + std::string(server) + "User: " + std::string(user), "9");
    const std::string driver = odbcDriverSetting(ctx);
    std::string cs = "Driver=" + braced(driver) + ";Server=" + braced(serverForDriver(server, driver)) +
                     ";Database=" + braced(db) + ";";
    if (ctx.state.FInstal_user == kWindowsAuthentication)
        cs += "Trusted_Connection=yes;";
    else
        cs += "UID=" + braced(user) + ";PWD=" + braced(pass) + ";";
    cs += "APP=setupzuna";
    if (const std::string options = odbcOptionsSetting(ctx); !options.empty())
        cs += ";" + options;
    _log(ctx, "K TFrm_srvMain.SestavCS", "9");
    return cs;
}

std::string Sestavuj(Context &ctx, std::string_view database)
{
    _log(ctx, "Z TFrm_srvMain.Sestavuj Database: " + std::string(database), "0");
    const SetupState &st = ctx.state;
    std::string cs = SestavCS(ctx, st.FServer, st.FJmeno, st.FPassword, database);
    _log(ctx, "K TFrm_srvMain.Sestavuj  Database: " + std::string(database), "0");
    return cs;
}

void SetPassword(Context &ctx, std::string value)
{
    ctx.state.FPassword = std::move(value);
    ctx.state.FSQLMaster = Sestavuj(ctx, "master");
}

void SetJmeno(Context &ctx, std::string value)
{
    ctx.state.FJmeno = std::move(value);
}

std::string GetSQLMaster(Context &ctx)
{
    ctx.state.FSQLMaster = Sestavuj(ctx, "master");
    return ctx.state.FSQLMaster;
}

void SetSQLInstal(Context &ctx, std::string value)
{
    _log(ctx, "Z TFrm_srvMain.SETSQLInstal Value: " + maskSecrets(value, ctx.state.FPassword), "9");
    ctx.state.FSQLInstal = std::move(value);
    if (DbConnection *install = connectionOf(ctx, ConnectionRole::Install))
        install->setConnectionString(ctx.state.FSQLInstal);
}

bool LAdmin(Context &, DbConnection &)
{
    return false;
}

void Nuluj(std::optional<DbResultSet> &dataSet)
{
    dataSet.reset();
}

int commandTimeoutSetting(const Context &ctx)
{
    const auto seconds = wholeNumber(readSetting(ctx, "SQL", "CommandTimeout"));
    // 0 would mean no timeout at all; a negative one means nothing.
    if (!seconds || *seconds <= 0 || *seconds > 0x7fffffff)
        return kDefaultCommandTimeout;
    return static_cast<int>(*seconds);
}

DbConnection *connectionOf(Context &ctx, ConnectionRole role)
{
    std::unique_ptr<DbConnection> &slot = slotOf(ctx.state, role);
    if (!slot)
        slot = ctx.connections.create();
    return slot.get();
}

int majorVersionOf(std::string_view versionText)
{
    const std::size_t dot = versionText.find('.');
    if (dot == std::string_view::npos)
        return 8;
    const auto major = wholeNumber(versionText.substr(0, dot));
    if (!major || *major < 0 || *major > 0x7fffffff)
        return 8;
    return static_cast<int>(*major);
}

std::expected<void, DbFailure> connectWithHooks(Context &ctx, DbConnection &connection, ConnectionRole role)
{
    // While the window loads nothing may connect; the refusal is silent.
    if (ctx.state.FNespoustej)
        return std::unexpected(DbFailure{DbFailureKind::DataAccess, {DbError{"Operation aborted", 0, {}}}});
    connection.setCommandTimeout(commandTimeoutSetting(ctx));
    if (auto opened = connection.open(); !opened)
        return opened;
    _updateSqlWorkI(ctx, connection, "SET ARITHABORT ON");
    if (role != ConnectionRole::Master)
        return {};
    SetupState &st = ctx.state;
    st.serverVersionText = connection.serverVersion();
    st.serverDataSource = connection.dataSource();
    st.FVerze = majorVersionOf(st.serverVersionText);
    return {};
}

} // namespace zuna
