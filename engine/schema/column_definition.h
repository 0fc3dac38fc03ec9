// The column definition text of one described column, and the create-table statement
// of a described table.
#pragma once

#include "engine/schema/install_schema.h"

#include <string>
#include <string_view>

namespace zuna {
struct Context;
}

namespace zuna::engine {

struct SchemaEngine;

// The calculated field FieldCalc of an ADS_CreateTable row. With FDoplCon a NOT NULL column
// that has a default gets an inline, named default; FDefault is then set to true.
std::string FieldCalc(const ColumnDescription &row, bool FDoplCon, bool &FDefault);

// FieldCalc of the row with the engine's switches; an absent row (the filter found
// nothing) gives an empty text.
std::string FieldCalc(SchemaEngine &engine, const ColumnDescription *row);

// "CREATE TABLE " + name + " ( " + CR LF + the definitions joined by " ," + CR LF + " )";
// the copy table "#R_" + name, always with the inline defaults, when Presypat is true.
std::string CreateTabulky(Context &ctx, SchemaEngine &engine, std::string_view TABLENAME, bool Presypat);

} // namespace zuna::engine
