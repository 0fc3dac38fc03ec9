// The ODBC driver and extra connection options: settings of setupzuna.local.ini [ODBC].
#pragma once

#include <string>
#include <string_view>

namespace zuna {

struct Context;

#ifdef _WIN32
inline constexpr const char *kDefaultOdbcDriver = "ODBC Driver 18 for SQL Server";
#else
inline constexpr const char *kDefaultOdbcDriver = "FreeTDS";
#endif

// [ODBC] Driver; the platform's default driver when empty.
std::string odbcDriverSetting(const Context &ctx);
// [ODBC] Options: keys appended to every connection string as written ("TDS_Version=7.4").
std::string odbcOptionsSetting(const Context &ctx);

// Whether the driver is FreeTDS, which reads braced values and server names its own way:
// the name "FreeTDS", a path to its library (libtdsodbc), or a name that the driver manager
// registers with that library.
bool isFreeTdsDriver(std::string_view driver);

// The library the driver manager registers under that driver name (the "Driver" entry of
// its odbcinst.ini section); empty when unknown.
std::string registeredDriverLibrary(std::string_view driver);

} // namespace zuna
