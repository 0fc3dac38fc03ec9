// The ODBC settings with their defaults, and which driver they name.
#include "database/odbc/odbc_settings.h"

#include "database/odbc/odbc_handles.h"
#include "database/odbc/odbc_text.h"
#include "foundation/ini_file.h"
#include "foundation/text_util.h"

#include <algorithm>

namespace zuna {

namespace {

// Reads the driver and option settings and looks a driver's library up by name. The driver test
// first checks the text it is given; only without a match does it ask the driver manager. That
// lookup caches nothing: it allocates an environment and walks the driver list again each time.
constexpr std::string_view kFreeTdsLibrary = "libtdsodbc";

// The value of key in the driver manager's attribute list ("key=value" entries, each
// ended by NUL).
std::string attributeValue(std::u16string_view attributes, std::string_view key)
{
    while (!attributes.empty()) {
        // The last entry arrives without its NUL, so find gives npos and min takes the rest.
        // "Driver=a", NUL, "Setup=b": end is 8 and 9 units go, then end is 7 and min(8, 7) empties
        // the view.
        const std::size_t end = std::min(attributes.find(u'\0'), attributes.size());
        const std::string entry = utf16ToUtf8(attributes.substr(0, end));
        const std::size_t eq = entry.find('=');
        // Split at the first '=', so a value may hold more of them; an entry without one is
        // skipped.
        if (eq != std::string::npos && equalsNoCase(std::string_view(entry).substr(0, eq), key))
            return entry.substr(eq + 1);
        attributes.remove_prefix(std::min(end + 1, attributes.size()));
    }
    return {};
}

} // namespace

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
    if (equalsNoCase(driver, kDefaultOdbcDriver) || findNoCase(driver, kFreeTdsLibrary) != std::string_view::npos)
        return true;
    return findNoCase(registeredDriverLibrary(driver), kFreeTdsLibrary) != std::string_view::npos;
}

std::string registeredDriverLibrary(std::string_view driver)
{
    auto environment = allocateEnvironment();
    if (!environment || driver.empty())
        return {};
    constexpr SQLSMALLINT kDescriptionSize = 512;
    constexpr SQLSMALLINT kAttributesSize = 4096;
    // Ends only by a return: running out of drivers is not a success code either.
    for (SQLUSMALLINT direction = SQL_FETCH_FIRST;; direction = SQL_FETCH_NEXT) {
        SQLWCHAR description[kDescriptionSize] = {};
        SQLWCHAR attributes[kAttributesSize] = {};
        SQLSMALLINT descriptionLength = 0;
        SQLSMALLINT attributesLength = 0;
        const SQLRETURN rc = SQLDriversW(environment->get(), direction, description, kDescriptionSize,
                                         &descriptionLength, attributes, kAttributesSize, &attributesLength);
        if (!SQL_SUCCEEDED(rc))
            return {};
        // A name cut to fit can report its full length, so the view stops before the buffer's last
        // unit.
        const std::u16string_view name(reinterpret_cast<const char16_t *>(description),
                                       std::clamp<std::size_t>(descriptionLength, 0, kDescriptionSize - 1));
        if (!equalsNoCase(utf16ToUtf8(name), driver))
            continue;
        // The list ends with an empty entry; its reported length is not the same on every
        // driver manager.
        const std::u16string_view all(reinterpret_cast<const char16_t *>(attributes), kAttributesSize - 1);
        // The length 2 is needed: built from the bare literal, the view would end at its first
        // NUL, be empty and match at 0.
        const std::size_t end = all.find(std::u16string_view(u"\0\0", 2));
        return attributeValue(all.substr(0, end == std::u16string_view::npos ? all.size() : end), "Driver");
    }
}

} // namespace zuna
