// The placeholders a script may hold: install database, administrator, password, server.
#pragma once

#include <string>
#include <string_view>

namespace zuna {

struct SetupState;

// Replaces the placeholders of a batch in their fixed order. Batches without any
// placeholder come back untouched without being scanned more than once.
void substitutePlaceholders(std::string &batch, const SetupState &state);

// What every placeholder begins with: a text without any of these is left as it is.
inline constexpr std::string_view kPlaceholderStarts[] = {"/*%", "%$"};

} // namespace zuna
