// Addresses of the report mail: the recipient list and the bare address of one item.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zuna::reporting {

// The items of a comma-separated list, each trimmed; a comma inside double quotes does not
// separate; empty items are left out.
std::vector<std::string> splitAddressList(std::string_view list);

// The bare address of "Name <a@b>", "a@b" or "a@b (comment)"; empty when what remains
// cannot go on an SMTP command line (blanks, control characters, quotes, angle brackets).
std::string bareAddress(std::string_view item);

} // namespace zuna::reporting
