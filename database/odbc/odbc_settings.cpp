// The ODBC settings with their defaults.
#include "database/odbc/odbc_settings.h"

#include "foundation/ini_file.h"
#include "foundation/text_util.h"

namespace zuna {

std::string odbcDriverSetting(const Context &ctx)
{
    std::string driver = readLocalSetting(ctx, "ODBC", "Driver");
    return driver.empty() ? std::string(kDefaultOdbcDriver) : driver;
}

std::string odbcOptionsSetting(const Context &ctx)
{
    return readLocalSetting(ctx, "ODBC", "Options");
}

bool isFreeTdsDriver(std::string_view driver)
{
    return findNoCase(driver, "tds") != std::string_view::npos;
}

} // namespace zuna
