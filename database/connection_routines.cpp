// Connection strings, the command-timeout rule and the steps around each connect.
#include "database/connection_routines.h"

#include "foundation/context.h"
#include "foundation/ini_file.h"
#include "database/odbc/odbc_settings.h"
#include "foundation/secret_mask.h"
#include "database/sql_helpers.h"
#include "foundation/text_util.h"
#include "foundation/trace_log.h"

#include <algorithm>
#include <vector>

namespace zuna {

namespace {

bool isThisMachine(std::string_view host)
{
    return host == "." || equalsNoCase(host, "(local)") || equalsNoCase(host, "localhost");
}

// FreeTDS knows neither "(local)" nor "."; an instance ("\inst") or port (",1433") after
// the host stays as typed.
std::string serverForDriver(std::string_view server, bool freeTds)
{
    if (!freeTds)
        return std::string(server);
    const std::size_t hostEnd = std::min(server.find_first_of("\\,"), server.size());
    if (!isThisMachine(server.substr(0, hostEnd)))
        return std::string(server);
    return "127.0.0.1" + std::string(server.substr(hostEnd));
}

// One key of the connection string and how a refusal of its value names it.
struct ConnectionKey {
    std::string_view key;
    std::string_view value;
    std::string_view what; // for the log line of a refusal
};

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

std::optional<std::string> quotedConnectionValue(std::string_view value, bool freeTds)
{
    // The string travels NUL-terminated: a NUL would end it there.
    if (value.find('\0') != std::string_view::npos)
        return std::nullopt;
    if (!freeTds) {
        std::string out = "{";
        for (char c : value) {
            out += c;
            if (c == '}')
                out += '}';
        }
        return out + "}";
    }
    if (value.find("};") != std::string_view::npos)
        return std::nullopt;
    // unixODBC reads braces by the ODBC rule: after a value's first '}' it looks for keys,
    // and a "Driver=" there chooses the library it loads.
    const std::size_t brace = value.find('}');
    if (brace != std::string_view::npos && value.find('=', brace) != std::string_view::npos)
        return std::nullopt;
    return "{" + std::string(value) + "}";
}

std::string SestavCS(Context &ctx, std::string_view server, std::string_view user, std::string_view pass,
                     std::string_view db)
{
    _log(ctx, "Z TFrm_srvMain.SestavCS Server: " + std::string(server) + "User: " + std::string(user), "9");
    const std::string driver = odbcDriverSetting(ctx);
    const bool freeTds = isFreeTdsDriver(driver);
    const std::string host = serverForDriver(server, freeTds);
    std::vector<ConnectionKey> keys = {{"Driver", driver, "název ovladače"},
                                       {"Server", host, "název serveru"},
                                       {"Database", db, "název databáze"}};
    if (ctx.state.FInstal_user != kWindowsAuthentication) {
        keys.push_back({"UID", user, "jméno"});
        keys.push_back({"PWD", pass, "heslo"});
    }
    // Every braced value is followed by ';': FreeTDS keeps the closing brace of a value
    // that ends the string.
    std::string cs;
    for (const ConnectionKey &key : keys) {
        const std::optional<std::string> quoted = quotedConnectionValue(key.value, freeTds);
        if (!quoted) {
            _log(ctx, "Chyba TFrm_srvMain.SestavCS: " + std::string(key.what) + " obsahuje znaky, které ovladač " +
                          driver + " nepředá beze změny (\"};\" nebo \"=\" za \"}\"); připojení se neprovede", "0");
            _log(ctx, "K TFrm_srvMain.SestavCS", "9");
            return {};
        }
        cs += std::string(key.key) + "=" + *quoted + ";";
    }
    if (ctx.state.FInstal_user == kWindowsAuthentication)
        cs += "Trusted_Connection=yes;";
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
    // SestavCS leaves the string empty when a value could not be carried exactly.
    if (connection.connectionString().empty()) {
        _error(ctx, "Chyba připojení", kRefusedConnectionText, true);
        return std::unexpected(DbFailure{DbFailureKind::DataAccess, {DbError{kRefusedConnectionText, 0, {}}}});
    }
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
