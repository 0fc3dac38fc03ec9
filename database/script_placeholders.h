// The placeholders a script may hold: install database, administrator, password, server.
#pragma once

#include <string>

namespace zuna {

struct SetupState;

// Replaces the placeholders of a batch in their fixed order. Batches without any
// placeholder come back untouched without being scanned more than once.
void substitutePlaceholders(std::string &batch, const SetupState &state);

} // namespace zuna
