// Unicode string literals of names.
#include "engine/schema/name_literal.h"

#include "database/sql_quote.h"

namespace zuna::engine {

std::string nameLiteral(std::string_view name)
{
    return "N" + quoteLiteral(name);
}

} // namespace zuna::engine
