// The table rebuild: rows into a fresh copy table, the table dropped and created again
// from the description, rows back, all in one transaction on the data connection.
#pragma once

#include <string_view>

namespace zuna {
struct Context;
}

namespace zuna::engine {

struct SchemaEngine;

// Rebuilds the described table; true when it was committed. A failing step rolls the
// transaction back and leaves the table as it was (the failure has been reported).
bool rebuildTable(Context &ctx, SchemaEngine &engine, std::string_view table);

} // namespace zuna::engine
