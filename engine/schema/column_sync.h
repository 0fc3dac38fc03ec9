// The column phases of the table synchronization: drop, alter, add and nullability.
#pragma once

namespace zuna {
struct Context;
}

namespace zuna::engine {

struct SchemaEngine;

// Columns the description no longer has (position 38, 39).
void dropRemovedColumns(Context &ctx, SchemaEngine &engine);
// Columns whose declaration differs (position 41).
void alterChangedColumns(Context &ctx, SchemaEngine &engine);
// Columns the product database lacks (positions 42, 50).
void addMissingColumns(Context &ctx, SchemaEngine &engine);
// Tables with a column whose nullability differs are rebuilt.
void repairNullability(Context &ctx, SchemaEngine &engine);

} // namespace zuna::engine
