// Ending the other sessions of the install database.
#include "engine/run/session_eviction.h"

#include "database/sql_helpers.h"
#include "engine/run/reinstall_hooks.h"
#include "foundation/context.h"
#include "users/session_list.h"

#include <optional>

namespace zuna::engine {

namespace {

constexpr const char *kNotice =
    "Byl jste odpojen od databáze.Provádí se instalace nové verze.Ukončete zuna,protože následující operace se "
    "neprovedou";

} // namespace

std::vector<SessionToEnd> sessionsToEnd(const DbResultSet &who, const std::string &database, long long ownSpid)
{
    std::vector<SessionToEnd> sessions;
    for (const users::Session &session : users::sessionsOf(who)) {
        // Filters out rows without a readable SPID, the server's own low-numbered sessions and the
        // caller, whose connection has to survive to send the kills.
        if (!session.spid || *session.spid < users::kFirstUserSession || *session.spid == ownSpid)
            continue;
        // The comparison is exact, including case, so database must be spelled as sp_who2 shows
        // it.
        if (session.dbname == database)
            sessions.push_back({*session.spid, session.HostName});
    }
    return sessions;
}

void odpojSessions(Context &ctx, const ReinstallHooks &hooks, const std::string &database)
{
    DbConnection &master = *ctx.state.ADC_master;
    const long long own = _SQLInt(ctx, master, "select @@SPID");
    // Without the listing nothing is killed and no notice goes out.
    std::optional<DbResultSet> who = _OpenSQL(ctx, master, "exec sp_who2");
    if (!who)
        return;
    for (const SessionToEnd &session : sessionsToEnd(*who, database, own)) {
        const std::string spid = std::to_string(session.spid);
        // The server checks the SPID once more when the statement runs, since a session cannot
        // kill itself: session 57 gives "if @@SPID <> 57 kill 57".
        _ExecSQL(ctx, master, "if @@SPID <> " + spid + " kill " + spid);
        if (hooks.send)
            hooks.send(ctx, session.hostname, kNotice);
    }
}

} // namespace zuna::engine
