// The fixture's sessions under KILL, ALTER DATABASE and RESTORE.
#include "tools/tds-standin/fixture_sessions.h"

#include "foundation/text_util.h"
#include "tools/tds-standin/session_rules.h"

#include <algorithm>

namespace zuna::standin {

namespace {

// Background sessions are the server's own: no user's, and never in the way of a RESTORE.
bool userSessionIn(const test::SessionFixture &session, const std::string &database)
{
    return session.spid >= kFirstSpid && session.status != "BACKGROUND" && equalsNoCase(session.dbname, database);
}

} // namespace

// Keeps the session list in step with the statements that end sessions, and refuses a RESTORE into
// a database still in use. Changes to the list are seen by later statements, as the fixture is
// passed by reference.
std::optional<test::FakeAnswer> answerFixtureSessions(test::ServerFixture &fixture,
                                                      const test::FakeSqlServer::Statement &statement)
{
    auto &sessions = fixture.sessions;
    // A target of zero or below is not looked up among the listed sessions.
    if (const auto target = killedSpid(statement.sql, kFirstSpid + statement.connection); target && *target > 0) {
        if (std::erase_if(sessions, [&](const test::SessionFixture &s) { return s.spid == *target; }) > 0)
            return test::FakeAnswer::ok();
        // The number is not in the fixture's list, so the KILL is left to whoever answers next.
        return std::nullopt;
    }
    if (const auto database = databaseEndingSessions(statement.sql)) {
        std::erase_if(sessions, [&](const test::SessionFixture &s) { return userSessionIn(s, *database); });
        // The sessions are gone by now, but the ALTER DATABASE itself still needs an answer from
        // elsewhere.
        return std::nullopt;
    }
    if (const auto database = restoredDatabase(statement.sql)) {
        if (std::any_of(sessions.begin(), sessions.end(),
                        [&](const test::SessionFixture &s) { return userSessionIn(s, *database); }))
            return exclusiveAccessRefused();
    }
    return std::nullopt;
}

} // namespace zuna::standin
