// The ODBC drivers the driver manager knows (odbcinst.ini on unixODBC, the registry on Windows).
#pragma once

#include <expected>
#include <string>
#include <vector>

namespace zuna {

// Names of the registered drivers; the error text when the driver manager cannot list them.
std::expected<std::vector<std::string>, std::string> installedOdbcDrivers();

} // namespace zuna
