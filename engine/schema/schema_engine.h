// The state one reinstall run keeps between the schema routines: the held column
// description, the held index list and the definition switches. Owned by the caller.
#pragma once

#include "engine/schema/index_list.h"
#include "engine/schema/install_schema.h"

namespace zuna::engine {

struct SchemaEngine {
    InstallSchema ADS_CreateTable; // REI_SLOUPCE, read once per run
    IndexList ADS_Index;           // plain indexes of the product database, column by column
    bool FDoplCon = false;         // add inline default constraints to definitions
    bool FDefault = false;         // set when a definition got an inline default
};

} // namespace zuna::engine
