// Ending the other sessions of the install database.
#include "engine/run/session_eviction.h"

#include "database/sql_helpers.h"
#include "engine/run/reinstall_hooks.h"
#include "foundation/context.h"
#include "foundation/text_util.h"

#include <optional>
#include <set>

namespace zuna::engine {

namespace {

constexpr const char *kNotice =
    "Byl jste odpojen od databáze.Provádí se instalace nové verze.Ukončete zuna,protože následující operace se "
    "neprovedou";

// The server's own sessions are below 50 and never touched.
constexpr long long kFirstUserSession = 50;

} // namespace

std::vector<SessionToEnd> sessionsToEnd(const DbResultSet &who, const std::string &database, long long ownSpid)
{
    std::vector<SessionToEnd> sessions;
    const int spidColumn = who.columnIndex("spid"); // the first of the two SPID columns
    const int dbColumn = who.columnIndex("dbname");
    const int hostColumn = who.columnIndex("hostname");
    if (spidColumn < 0 || dbColumn < 0)
        return sessions;
    std::set<long long> seen;
    for (const DbRow &row : who.rows()) {
        const std::optional<long long> spid = wholeNumber(trim(row[spidColumn].value_or("")));
        if (!spid || *spid < kFirstUserSession || *spid == ownSpid)
            continue;
        if (trim(row[dbColumn].value_or("")) != database || !seen.insert(*spid).second)
            continue;
        sessions.push_back({*spid, hostColumn < 0 ? std::string() : trim(row[hostColumn].value_or(""))});
    }
    return sessions;
}

void odpojSessions(Context &ctx, const ReinstallHooks &hooks, const std::string &database)
{
    DbConnection &master = *ctx.state.ADC_master;
    const long long own = _SQLInt(ctx, master, "select @@SPID");
    std::optional<DbResultSet> who = _OpenSQL(ctx, master, "exec sp_who2");
    if (!who)
        return;
    for (const SessionToEnd &session : sessionsToEnd(*who, database, own)) {
        const std::string spid = std::to_string(session.spid);
        _ExecSQL(ctx, master, "if @@SPID <> " + spid + " kill " + spid);
        if (hooks.send)
            hooks.send(ctx, session.hostname, kNotice);
    }
}

} // namespace zuna::engine
