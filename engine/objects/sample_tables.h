// Sample tables: rows of product tables replaced from their copies in the install
// database, as REI_UPDATETABLE describes, and the "Jen tabulky" load.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zuna {
struct Context;
}

namespace zuna::engine {

// The query of REI_UPDATETABLE (ADS_UpdateTable) on the install connection.
std::string_view sampleTableQuery();
// The catalog query of a product table's insertable columns (no identity, computed or
// rowversion column), in table order.
std::string insertableColumnsQuery(std::string_view table);

// Loads the sample tables from the restored install database (FNAZEVINSTAL), records the
// kind-4 version and, unless BezPoScript, runs the after scripts. A table's delete and
// insert run in one transaction. False when a script's connection failed: this database's
// reinstall ends.
[[nodiscard]] bool VzoroveTabulky(Context &ctx, bool BezPoScript);

// "Jen tabulky": the sample tables into each selected database, in list order, without a
// reinstall. Refused as a whole while no install database is connected in this session;
// an entry beginning with "Nová" or one that cannot be connected is left alone.
void JenTabulky(Context &ctx, const std::vector<std::string> &selected);

} // namespace zuna::engine
