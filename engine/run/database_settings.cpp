// KontrolaVerzeServeru, enableReadCommittedSnapshot, VratLevel, UpravaLevel, the level
// button and versionConfirmation.
#include "engine/run/database_settings.h"

#include "database/connection_routines.h"
#include "database/sql_helpers.h"
#include "database/sql_quote.h"
#include "engine/run/reinstall_hooks.h"
#include "engine/run/run_messages.h"
#include "foundation/trace_scope.h"
#include "foundation/context.h"
#include "foundation/ini_file.h"
#include "foundation/text_util.h"
#include "foundation/trace_log.h"

#include <optional>
#include <vector>

namespace zuna::engine {

namespace {

// Used when the DOWNLOAD section gives no Sql2014Sp3Url, so sql2014Sp3Page returns a page even
// without any local setting.
constexpr const char *kSql2014Sp3Page = "https://www.microsoft.com/en-us/download/details.aspx?id=57474";

// Cuts at every dot and keeps empty pieces: "12.0.6024.0" gives "12", "0", "6024", "0". An empty
// version still gives one empty part, so the result has at least one element.
std::vector<std::string> versionParts(const std::string &version)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = version.find('.', start);
        parts.push_back(version.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos)
            return parts;
        start = dot + 1;
    }
}

// An index past the end gives nullopt instead of a read outside the vector, so a short version
// such as "12" may be asked for its third part. The caller decides what a missing number means.
std::optional<long long> part(const std::vector<std::string> &parts, std::size_t index)
{
    if (index >= parts.size())
        return std::nullopt;
    return wholeNumber(trim(parts[index]));
}

void showOwnDialog(Context &ctx, const std::string &text, const std::string &okCaption)
{
    MessageRequest request;
    request.text = text;
    request.type = MsgDlgType::Information;
    request.ownDialog = true;
    request.buttons = {MsgDlgBtnVl::mbOKVl};
    request.userCaption = okCaption;
    ctx.ui.showMessage(request);
}

std::string sql2014Sp3Page(const Context &ctx)
{
    std::string page = readLocalSetting(ctx, "DOWNLOAD", "Sql2014Sp3Url");
    return page.empty() ? kSql2014Sp3Page : page;
}

// Only the name is quoted. The level goes into the statement as it is, so callers must pass plain
// digits, as both do here: kTargetLevel as text and "120". Without a master connection nothing is
// sent and nothing is reported.
void setLevel(Context &ctx, const std::string &name, const std::string &level)
{
    if (!ctx.state.ADC_master)
        return;
    _updateSqlWorkI(ctx, *ctx.state.ADC_master, "exec sp_dbcmptlevel " + quoteLiteral(name) + "," + level);
}

} // namespace

bool KontrolaVerzeServeru(Context &ctx, const ReinstallHooks &hooks)
{
    TraceScope trace(ctx, "TFrm_srvMain.KontrolaVerzeServeru");
    std::string version;
    // Without a master connection, or when the query gives no result, version stays empty. Its
    // single empty part is then no major number, and the check ends in the refusal below.
    if (ctx.state.ADC_master) {
        if (std::optional<DbResultSet> rows =
                _OpenSQL(ctx, *ctx.state.ADC_master, "SELECT VERSION = SERVERPROPERTY ('productversion')"))
            version = trim(rows->asString("VERSION"));
    }
    const std::vector<std::string> parts = versionParts(version);
    const std::optional<long long> major = part(parts, 0);
    if (!major) {
        _log(ctx, "Verzi SQL serveru nelze zjistit: " + version, "0");
        showOwnDialog(ctx, "Verzi SQL serveru nelze zjistit.\r\nMinimální konfigurace je SQL2014 SP3", "");
        return false;
    }
    // The third part is the build: 12.0.6024.0 passes and 12.0.5000.0 is refused. A missing or
    // unreadable build counts as 0 and is refused too. Majors above 12 are not held to any build.
    if (*major == 12 && part(parts, 2).value_or(0) < 6024) {
        showOwnDialog(ctx, "Pro SQL2014 je zapotřebí nainstalovat Service Pack 3.", " Service pack pro SQL2014");
        if (hooks.openUrl)
            hooks.openUrl(ctx, sql2014Sp3Page(ctx));
        return false;
    }
    if (*major < 12) {
        showOwnDialog(ctx, "Tento typ SQL serveru již není podporován.\r\nMinimální konfigurace je SQL2014 SP3", "");
        return false;
    }
    return true;
}

// False comes only from a data connection that was closed here and could not be reopened. True
// also covers the cases with nothing to do: no master connection, or an option that does not read
// as off.
bool enableReadCommittedSnapshot(Context &ctx, const std::string &databaseName)
{
    TraceScope trace(ctx, "TFrm_srvMain.enableReadCommittedSnapshot");
    if (!ctx.state.ADC_master)
        return true;
    DbConnection &master = *ctx.state.ADC_master;
    const std::string value = trim(_SQLString(
        ctx, master, "SELECT is_read_committed_snapshot_on FROM sys.databases WHERE name = " + quoteLiteral(databaseName)));
    // The bit comes as "1"/"0" over ODBC and "True"/"False" elsewhere: compare the value.
    if (value != "0" && !equalsNoCase(value, "FALSE"))
        return true;
    // ROLLBACK IMMEDIATE ends every other session in the database, ours included: the data
    // connection leaves it for the switch (the master session is in master, the install
    // session in the install database) and comes back after.
    DbConnection *data = ctx.state.ADC_data.get();
    // Worked out before the close, because the same answer decides later whether the connection
    // has to be opened again. A data connection in another database is left alone.
    const bool dataInside = data && data->connected() && equalsNoCase(data->databaseName(), databaseName);
    if (dataInside)
        data->close();
    // Sent over the master session, which is not inside the database being switched and so is not
    // ended by the rollback.
    _updateSqlWorkI(ctx, master,
                    "ALTER DATABASE " + quoteIdentifier(databaseName) +
                        " SET READ_COMMITTED_SNAPSHOT ON WITH ROLLBACK IMMEDIATE");
    if (!dataInside)
        return true;
    // The same connection object is opened again, so ADC_data keeps pointing to it and its users
    // need no new pointer.
    if (auto reopened = connectWithHooks(ctx, *data, ConnectionRole::Data); !reopened) {
        _log(ctx, "Databázi " + databaseName + " se po zapnutí READ_COMMITTED_SNAPSHOT nepodařilo znovu připojit", "0");
        return false;
    }
    return true;
}

// The -1 for a missing master lies below every real level, so callers that compare with "less
// than" treat an unknown level as a low one.
std::int64_t VratLevel(Context &ctx, const std::string &name)
{
    if (!ctx.state.ADC_master)
        return -1;
    return _SQLInt(ctx, *ctx.state.ADC_master,
                   "select compatibility_level,* from sys.databases  where name=" + quoteLiteral(name));
}

void UpravaLevel(Context &ctx)
{
    TraceScope trace(ctx, "TFrm_srvMain.UpravaLevel");
    // Levels are only raised: 110 becomes 140, while 150 stays. With no master, -1 passes the
    // test, but setLevel then does nothing.
    if (VratLevel(ctx, ctx.state.FNazevDatabaze) < kTargetLevel)
        setLevel(ctx, ctx.state.FNazevDatabaze, std::to_string(kTargetLevel));
}

void ZmenaLevel(Context &ctx, const ReinstallHooks &hooks, const std::string &databaseName,
                const std::string &levelText)
{
    TraceScope trace(ctx, "TFrm_srvMain.B_ZmenaLevelClick");
    if (databaseName.empty())
        return;
    // The result is not needed for what follows: the level change goes through the master
    // connection, not through the data connection that may have been closed.
    enableReadCommittedSnapshot(ctx, databaseName);
    const std::string level = trim(levelText);
    // The panel shows the button only for these levels; no other level is lowered to 120.
    if (level == "90" || level == "100" || level == "110")
        setLevel(ctx, databaseName, "120");
    // Refreshed even when the level was left alone, since the snapshot step before it may have
    // changed the database.
    if (hooks.refreshPanel)
        hooks.refreshPanel(ctx);
}

bool versionConfirmation(Context &ctx)
{
    TraceScope trace(ctx, "TFrm_srvMain.versionConfirmation");
    if (!ctx.state.ADC_data || !ctx.state.ADC_INSTAL)
        return true;
    const std::string current =
        _SQLString(ctx, *ctx.state.ADC_data, "SELECT TYPVERZE FROM T09VERZE WHERE PORADI = 80");
    const std::string install =
        _SQLString(ctx, *ctx.state.ADC_INSTAL, "SELECT TYPVERZE FROM R_T09VERZE WHERE PORADI = 80");
    // One empty side against a filled one still counts as a difference and leads to the question.
    if ((current.empty() && install.empty()) || current == install)
        return true;
    // Any value other than "K" is worded as the full edition, an empty one included: current ""
    // and install "K" reads as "plná verze" against "verzi s kasou".
    return askUpozorneni(ctx, "Reinstalovaná databáze je nastavená jako " +
                                  std::string(current == "K" ? "verze s kasou" : "plná verze") +
                                  " reinstalace je určena pro " +
                                  std::string(install == "K" ? "verzi s kasou" : "plnou verzi") + "." + "\r\n" +
                                  "Přejete si pokračovat?");
}

} // namespace zuna::engine
