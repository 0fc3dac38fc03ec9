// Listing the registered ODBC drivers through SQLDrivers.
#include "environment/odbc_driver_list.h"

#include "database/odbc/odbc_handles.h"

namespace zuna {

// Walks the driver manager's list from the first entry until SQL_NO_DATA and copies each name. An
// error at any step discards the names gathered so far, so the caller gets a finished list or an
// error text, never part of one.
std::expected<std::vector<std::string>, std::string> installedOdbcDrivers()
{
    auto environment = allocateEnvironment();
    if (!environment)
        return std::unexpected("Seznam ovladačů ODBC nelze přečíst: " + environment.error().message());
    std::vector<std::string> names;
    SQLCHAR name[512];
    SQLCHAR attributes[2048];
    SQLSMALLINT nameLength = 0;
    SQLSMALLINT attributesLength = 0;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    for (;;) {
        const SQLRETURN rc = SQLDrivers(environment->get(), direction, name, sizeof name, &nameLength, attributes,
                                        sizeof attributes, &attributesLength);
        if (rc == SQL_NO_DATA)
            break;
        // SQL_SUCCESS_WITH_INFO passes too, so attributes too long for their buffer, which are not
        // used here, do not end the listing.
        if (!SQL_SUCCEEDED(rc))
            return std::unexpected(std::string("Seznam ovladačů ODBC nelze přečíst"));
        names.emplace_back(reinterpret_cast<const char *>(name));
        direction = SQL_FETCH_NEXT;
    }
    return names;
}

} // namespace zuna
