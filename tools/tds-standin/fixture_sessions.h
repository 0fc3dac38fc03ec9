// The other programs' sessions that the fixture's sp_who2 lists, kept as a server keeps them.
#pragma once

#include "tests/support/database_fixtures.h"

#include <optional>

namespace zuna::standin {

// KILL of a listed session ends it (sp_who2 no longer lists it); ALTER DATABASE … WITH
// ROLLBACK IMMEDIATE ends those in its database and leaves the statement to the fixture;
// RESTORE DATABASE fails with 3101 while a listed user session is in the database. nullopt
// for any other statement.
std::optional<test::FakeAnswer> answerFixtureSessions(test::ServerFixture &fixture,
                                                      const test::FakeSqlServer::Statement &statement);

} // namespace zuna::standin
