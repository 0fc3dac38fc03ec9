// The table rebuild: rows into a fresh copy table, the table dropped and created again
// from the description, rows back, all in one transaction on the data connection.
#pragma once

#include "foundation/db_result_set.h"

#include <optional>
#include <string>
#include <string_view>

namespace zuna {
struct Context;
}

namespace zuna::engine {

struct SchemaEngine;

// Rebuilds the described table; true when it was committed. Identity values are kept,
// computed and rowversion columns are left to the table (rowversion values are new). A
// failing step, or a copy that does not hold every row (the server ended the
// transaction), rolls back and leaves the table as it was (the failure has been reported).
bool rebuildTable(Context &ctx, SchemaEngine &engine, std::string_view table);

// Rebuilds every table of the list (column TableName), each after the log line
// logPrefix + name. A table the description does not know is left alone.
void rebuildTables(Context &ctx, SchemaEngine &engine, std::optional<DbResultSet> &tables,
                   const std::string &logPrefix);

} // namespace zuna::engine
