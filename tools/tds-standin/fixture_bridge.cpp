// The fixture responder of the stand-in.
#include "tools/tds-standin/fixture_bridge.h"

#include "tools/tds-standin/fixture_backups.h"
#include "tools/tds-standin/fixture_inserts.h"
#include "tools/tds-standin/fixture_sessions.h"

#include <cstdio>

namespace zuna::standin {

namespace {

// "15.0.2000.5" → 15, 0, 2000; the stand-in's default stays for another form.
void useProductVersion(TdsStandin &server, const std::string &version)
{
    // sscanf returns how many numbers it converted, so "15.0" gives 2 and the server's version is
    // left alone.
    int major = 0, minor = 0, build = 0;
    if (std::sscanf(version.c_str(), "%d.%d.%d", &major, &minor, &build) == 3)
        server.setServerVersion(major, minor, build);
}

} // namespace

ServedFixture serveFixture(TdsStandin &server, const test::ServerFixture &fixture, TdsStandin::Responder first)
{
    // Shared ownership keeps the copy, the backups and the lock alive in the responder after this
    // function returns.
    auto served = std::make_shared<test::ServerFixture>(fixture);
    auto backups = std::make_shared<FixtureBackups>(server);
    auto lock = std::make_shared<ReinstallLockModel>([&server](int connection) { return server.connectionOpen(connection); });
    for (const std::string &name : fixture.databaseOrder)
        server.addDatabase(name);
    useProductVersion(server, fixture.productVersion);
    // The order matters, since the first responder with an answer ends the search. The session
    // check runs before the backups so that a RESTORE into a database in use is refused before a
    // database is made. It also removes sessions for an ALTER DATABASE and still returns nullopt,
    // which lets the later responders answer that statement.
    server.setResponder([served, lock, backups, first = std::move(first)](const test::FakeSqlServer::Statement &statement) {
        if (first) {
            if (auto answer = first(statement))
                return answer;
        }
        if (auto answer = answerFixtureSessions(*served, statement))
            return answer;
        if (auto answer = answerFixtureInsert(*served, statement))
            return answer;
        if (auto answer = backups->answer(*served, statement))
            return answer;
        if (auto answer = lock->answer(statement))
            return answer;
        return served->apply(statement);
    });
    return {served, lock};
}

} // namespace zuna::standin
