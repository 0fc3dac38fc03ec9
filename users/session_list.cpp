// The session list of the connected-users page.
#include "users/session_list.h"

#include "database/sql_helpers.h"
#include "database/sql_quote.h"
#include "foundation/context.h"
#include "foundation/text_util.h"
#include "foundation/trace_log.h"
#include "foundation/trace_scope.h"
#include "foundation/unicode_case.h"

#include <algorithm>

namespace zuna::users {

namespace {

// Turns the server's session report into a list with one entry per SPID and keeps a filtered copy
// beside it. Opening the list runs the query, reduces the rows and then applies the filter last
// set. Setting a filter rebuilds the filtered rows from the full list, so changing the databases
// needs no new query.
Session sessionOf(const DbResultSet &result)
{
    Session session;
    session.SPID = trim(result.asString("SPID")); // the first of the two SPID columns
    session.spid = wholeNumber(session.SPID);
    session.ProgramName = trim(result.asString("ProgramName"));
    session.HostName = trim(result.asString("HostName"));
    session.Login = trim(result.asString("Login"));
    session.dbname = trim(result.asString("dbname"));
    return session;
}

// Compares SPID as text, so sessions whose number could not be parsed are still told apart.
bool seen(const std::vector<Session> &sessions, const Session &session)
{
    return std::any_of(sessions.begin(), sessions.end(),
                       [&](const Session &other) { return other.SPID == session.SPID; });
}

bool onDatabase(const Session &session, const std::vector<std::string> &databases)
{
    return std::any_of(databases.begin(), databases.end(),
                       [&](const std::string &name) { return equalsFolded(session.dbname, name); });
}

} // namespace

std::vector<Session> sessionsOf(const DbResultSet &who)
{
    // Stepping through the rows moves the result's position, which the const parameter does not
    // allow, hence the copy.
    DbResultSet result = who;
    std::vector<Session> sessions;
    for (result.first(); !result.eof(); result.next()) {
        Session session = sessionOf(result);
        // Rows with SPID 53, 53, 54 give two sessions, the first 53 keeping its values.
        if (!seen(sessions, session))
            sessions.push_back(std::move(session));
    }
    return sessions;
}

std::string VratF(Context &ctx, const std::vector<std::string> &databases)
{
    TraceScope trace(ctx, "TFrm_srvMain.VratF");
    std::string filter;
    for (const std::string &name : databases) {
        // The separator is added only once a condition exists, so the text never starts with "or".
        if (!filter.empty())
            filter += " or ";
        filter += "(dbname = " + quoteLiteral(name) + ")";
    }
    return filter;
}

bool SessionList::open(Context &ctx)
{
    // Cleared before the query, so a failure cannot leave sessions of an earlier call in the list.
    m_all.clear();
    m_rows.clear();
    DbConnection *master = ctx.state.ADC_master.get();
    std::optional<DbResultSet> result;
    if (master)
        result = _OpenSQL(ctx, *master, "exec sp_who2");
    if (result)
        m_all = sessionsOf(*result);
    // Runs after a failure too, keeping the filtered rows in step with the full list.
    setFilter(ctx, m_filter);
    return result.has_value();
}

void SessionList::setFilter(Context &ctx, const std::vector<std::string> &databases)
{
    TraceScope trace(ctx, "TFrm_srvMain.ADP_SP_who2AfterOpen");
    // When called from open, databases is m_filter itself; the self-assignment leaves it
    // unchanged.
    m_filter = databases;
    m_filterText = VratF(ctx, databases);
    m_rows.clear();
    for (const Session &session : m_all) {
        // Rows are chosen here by name comparison; the text from VratF plays no part in it.
        if (databases.empty() || onDatabase(session, databases))
            m_rows.push_back(session);
    }
}

} // namespace zuna::users
