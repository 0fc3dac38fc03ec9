// What the server refuses in an INSERT into a fixture table, by the types its description gives.
#pragma once

#include "tests/support/database_fixtures.h"

#include <optional>
#include <string>
#include <vector>

namespace zuna::standin {

// INSERT [INTO] table (columns) into a fixture table of the statement's database (or of the
// database the name gives) whose column list names a rowversion column: 273. nullopt for any
// other statement.
std::optional<test::FakeAnswer> answerFixtureInsert(const test::ServerFixture &fixture,
                                                    const test::FakeSqlServer::Statement &statement);

} // namespace zuna::standin
