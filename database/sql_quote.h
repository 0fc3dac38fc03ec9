// Quoting of outside values in SQL text.
#pragma once

#include <string>
#include <string_view>

namespace zuna {

// [name] with every ] doubled.
std::string quoteIdentifier(std::string_view name);
// 'text' with every ' doubled.
std::string quoteLiteral(std::string_view text);

} // namespace zuna
