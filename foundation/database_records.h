// Lookups in the state's list of product databases (FSeznamDBZuna).
#pragma once

#include "foundation/setup_state.h"

#include <string>

namespace zuna {

// The first record named exactly Nazev (case-sensitive); an empty record when none.
DBZuna NajdiDB(const SetupState &state, const std::string &Nazev);
// Its position, -1 when none.
int NajdiDBIndex(const SetupState &state, const std::string &Nazev);

} // namespace zuna
