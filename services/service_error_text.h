// The system's texts of the service errors, for backends that have no system to ask.
#pragma once

#include <cstdint>
#include <string>

namespace zuna::services {

// The Czech system text of a service error code; "Chyba " + code for others.
std::string serviceErrorText(std::uint32_t code);

} // namespace zuna::services
