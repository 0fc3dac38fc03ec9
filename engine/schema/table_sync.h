// The table and column synchronization of one product database with the install
// database's description (kontrolaTab).
#pragma once

namespace zuna {
struct Context;
}

namespace zuna::engine {

struct SchemaEngine;

// Drops, adds and rebuilds tables, then drops, alters and adds columns and repairs their
// nullability. Reports every failure and goes on.
void kontrolaTab(Context &ctx, SchemaEngine &engine);

} // namespace zuna::engine
