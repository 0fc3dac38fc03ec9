// Lookups in the state's list of product databases.
#include "foundation/database_records.h"

#include <algorithm>

namespace zuna {

// Finds a database record by exact name with a linear search; the record lookup builds on the
// index lookup and returns a copy, so changes to it do not reach the state's list.
DBZuna NajdiDB(const SetupState &state, const std::string &Nazev)
{
    const int index = NajdiDBIndex(state, Nazev);
    return index < 0 ? DBZuna{} : state.FSeznamDBZuna[static_cast<std::size_t>(index)];
}

int NajdiDBIndex(const SetupState &state, const std::string &Nazev)
{
    const auto &list = state.FSeznamDBZuna;
    const auto found = std::find_if(list.begin(), list.end(), [&](const DBZuna &db) { return db.Nazev == Nazev; });
    return found == list.end() ? -1 : static_cast<int>(found - list.begin());
}

} // namespace zuna
