// Connected users: the check before a reinstall, disconnect and notice.
#include "users/connected_users.h"

#include "database/sql_helpers.h"
#include "foundation/context.h"
#include "foundation/trace_log.h"
#include "foundation/trace_scope.h"
#include "users/message_send.h"
#include "foundation/unicode_case.h"

#include <algorithm>

namespace zuna::users {

namespace {

// Finds user sessions other than the master connection's own, and ends or notifies them. The check
// for other users reads a fresh session list, while disconnecting and notifying work on the rows
// the caller passes in, reduced to one per SPID text. This test decides which sessions count as
// users and which may be killed, so a SPID without a parsed number fails it before the number is
// read.
bool userSession(const std::optional<long long> &spid, long long own)
{
    return spid && *spid >= kFirstUserSession && *spid != own;
}

// The selected rows with each session once, in selection order.
std::vector<Session> distinctSessions(const std::vector<Session> &selected)
{
    std::vector<Session> distinct;
    for (const Session &session : selected) {
        // Compares the SPID text, so rows without a parsed number are also reduced: 52, 53, 52
        // gives 52, 53.
        const bool twice = std::any_of(distinct.begin(), distinct.end(),
                                       [&](const Session &other) { return other.SPID == session.SPID; });
        if (!twice)
            distinct.push_back(session);
    }
    return distinct;
}

} // namespace

std::string noticeText(const std::string &database)
{
    return "Odpojte se od databáze (" + database +
           ").Bude se provádět instalace nové verze.Ukončete zuna,protože následující operace se neprovedou";
}

std::string disconnectText(const std::string &database)
{
    return "Byl jste odpojen od databáze (" + database +
           ").Provádí se instalace nové verze.Ukončete zuna,protože následující operace se neprovedou";
}

long long ownSession(Context &ctx)
{
    DbConnection *master = ctx.state.ADC_master.get();
    // The -1 equals no session that userSession lets through, since numbers below 50 are already
    // refused there.
    return master ? _SQLInt(ctx, *master, "select @@SPID") : -1;
}

bool existPripojeniUzivatele(Context &ctx, const std::string &name)
{
    TraceScope trace(ctx, "TFrm_srvMain.existPripojeniUzivatele");
    const long long own = ownSession(ctx);
    SessionList list;
    list.open(ctx);
    // Searches all() rather than rows(), so no database filter can hide a session from the check.
    const bool used = std::any_of(list.all().begin(), list.all().end(), [&](const Session &session) {
        return userSession(session.spid, own) && equalsFolded(session.dbname, name);
    });
    return used;
}

void UkoncitUzivatele(Context &ctx, const std::vector<Session> &selected)
{
    TraceScope trace(ctx, "TFrm_srvMain.UkoncitUzivatele");
    DbConnection *master = ctx.state.ADC_master.get();
    const long long own = ownSession(ctx);
    for (const Session &session : distinctSessions(selected)) {
        // Passing this test guarantees both a connection and a parsed number, which the kill below
        // dereferences without a further check. With own session 51, rows 12 and 51 are skipped
        // and 52 goes on.
        if (!master || !userSession(session.spid, own)) {
            _log(ctx, "Relace " + session.SPID + " se neukončuje", "9");
            continue;
        }
        _ExecSQL(ctx, *master, "kill " + std::to_string(*session.spid)); // a refusal is reported; go on
        send(ctx, session.HostName, disconnectText(ctx.state.FNazevDatabaze));
    }
}

void Button3Click(Context &ctx, const std::vector<Session> &selected)
{
    TraceScope trace(ctx, "TFrm_srvMain.Button3Click");
    // Sessions are distinct by SPID, not by computer, so two sessions from one computer lead to
    // two sends, each waiting for its command in turn.
    for (const Session &session : distinctSessions(selected))
        send(ctx, session.HostName, noticeText(ctx.state.FNazevDatabaze));
}

} // namespace zuna::users
