// The placeholders a script may hold.
#include "database/script_placeholders.h"

#include "foundation/setup_state.h"
#include "database/sql_helpers.h"

#include <string_view>

namespace zuna {

namespace {

constexpr std::string_view kInstallDatabase = "/*%ZIVUZ_INSTAL%*/";
constexpr std::string_view kPrefixR = "/*%R_%*/";
constexpr std::string_view kLogin = "%$Jmeno%";
constexpr std::string_view kPassword = "%$Heslo%";
constexpr std::string_view kServer = "%$SQLSERVER%";

bool contains(const std::string &text, std::string_view part)
{
    return text.find(part) != std::string::npos;
}

} // namespace

void substitutePlaceholders(std::string &batch, const SetupState &state)
{
    // "/*%" and "%$" are rare in procedure code, so most batches are scanned only twice.
    if (contains(batch, kPlaceholderStarts[0])) {
        if (contains(batch, kInstallDatabase))
            batch = _ReplaceAll(batch, kInstallDatabase, state.FNAZEVINSTAL + "..", "");
        if (contains(batch, kPrefixR))
            batch = _ReplaceAll(batch, kPrefixR, "R_", "");
    }
    // Checked after the first two: their values may bring in a "%$" placeholder too.
    if (!contains(batch, kPlaceholderStarts[1]))
        return;
    batch = _ReplaceAll(batch, kLogin, state.FJmeno, "U");
    batch = _ReplaceAll(batch, kPassword, state.FPassword, "U");
    batch = _ReplaceAll(batch, kServer, state.FServer, "U");
}

} // namespace zuna
