// Names of tables and columns as Unicode string literals, so that letters outside the
// database's code page still match the catalog.
#pragma once

#include <string>
#include <string_view>

namespace zuna::engine {

// N'name' with every ' doubled.
std::string nameLiteral(std::string_view name);

} // namespace zuna::engine
