// Connection strings of the three connections and the steps around each connect.
#pragma once

#include "foundation/db_connection.h"

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace zuna {

struct Context;

// The connections of the run, by their role.
enum class ConnectionRole { Master, Install, Data };

// Command timeout when [SQL] CommandTimeout is empty, not a whole number or not positive.
inline constexpr int kDefaultCommandTimeout = 7000;

// What a connect says when SestavCS could not build the string.
inline constexpr const char *kRefusedConnectionText =
    "Připojení se neprovede: název serveru, jméno, heslo nebo název databáze obsahuje znaky, "
    "které ovladač ODBC nepředá beze změny (\"};\" nebo \"=\" za \"}\")";

// A connection-string value in braces as the driver reads it back exactly; nothing when the
// driver cannot carry it. The ODBC rule (the Microsoft driver): '}' doubled, anything fits.
// FreeTDS 1.3 (measured through the driver against a TDS listener): a braced value ends at
// the first '}' followed by ';' and is taken as it stands, a doubled '}' included; a value
// that ends the string keeps its closing brace. So '}' stays single, the value must be
// followed by ';', and a value holding "};" cannot be sent. unixODBC in front of it reads
// the same string by the ODBC rule and takes what follows a value's first '}' as keys
// (measured: "PWD={x}Driver=Y};" loads the library "Y}"), so a '=' after a '}' cannot be
// sent either. A NUL fits no driver.
std::optional<std::string> quotedConnectionValue(std::string_view value, bool freeTds);

// The ODBC connection string of server/user/password/database with the current
// authentication (FInstal_user). Every value is brace-quoted in the driver's form, so no
// typed text adds keys; when a value cannot be carried exactly the string is empty (the
// log says which) and connectWithHooks refuses it. "(local)", "." and "localhost", alone
// or before "\instance" or ",port", mean 127.0.0.1 for the FreeTDS driver. Windows
// authentication sends Trusted_Connection=yes and neither UID nor PWD.
std::string SestavCS(Context &ctx, std::string_view server, std::string_view user, std::string_view pass,
                     std::string_view db);
// SestavCS with FServer, FJmeno, FPassword.
std::string Sestavuj(Context &ctx, std::string_view database);

void SetPassword(Context &ctx, std::string value); // also rebuilds FSQLMaster
void SetJmeno(Context &ctx, std::string value);
std::string GetSQLMaster(Context &ctx);             // rebuilt from the current values
void SetSQLInstal(Context &ctx, std::string value); // also the string of ADC_INSTAL

// Whether a login lacks administrator rights: no login is refused on that ground.
bool LAdmin(Context &ctx, DbConnection &connection);

// Data sets are held results; clearing the variable closes and frees one.
void Nuluj(std::optional<DbResultSet> &dataSet);

// [SQL] CommandTimeout in seconds, read afresh each time.
int commandTimeoutSetting(const Context &ctx);

// The state's connection of a role, made through the context's factory when it is still
// missing; nullptr only when the factory makes none.
DbConnection *connectionOf(Context &ctx, ConnectionRole role);

// Connects with the hooks of the role: refused silently while the window loads
// (FNespoustej), and with an error report when the connection string is empty (a value
// the driver cannot carry); the command timeout is set from the settings first; afterwards
// "SET ARITHABORT ON" runs, and the master connection fills the server's version,
// data source and FVerze. A refused login comes back with the driver's errors, in order.
std::expected<void, DbFailure> connectWithHooks(Context &ctx, DbConnection &connection, ConnectionRole role);

// The major version before the first dot; 8 when that is not a number.
int majorVersionOf(std::string_view versionText);

} // namespace zuna
