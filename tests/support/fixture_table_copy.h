// The statements of a table rebuild, kept on the tables of a fixture database as the server
// keeps them: the copy table "#R_" + name, rows copied between tables (NULLs replaced by
// Isnull's default), drops and creates, and the rebuild's row-count check. A rowversion
// (timestamp) column takes a new value for every inserted row and refuses a given one (273).
#pragma once

#include "tests/support/database_fixtures.h"

#include <optional>
#include <string>

namespace zuna::test {

// The answer when sql is one of those statements about tables of the database (a fixture
// table and its copy); nullopt for every other statement, which the rules answer.
std::optional<FakeAnswer> applyTableCopy(DatabaseFixture &database, const std::string &sql);

} // namespace zuna::test
