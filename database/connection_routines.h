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

// The ODBC connection string of server/user/password/database with the current
// authentication (FInstal_user). Every value is brace-quoted, so no typed text adds keys;
// "(local)", "." and "localhost" mean 127.0.0.1 for the FreeTDS driver. Windows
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
// (FNespoustej); the command timeout is set from the settings first; afterwards
// "SET ARITHABORT ON" runs, and the master connection fills the server's version,
// data source and FVerze. A refused login comes back with the driver's errors, in order.
std::expected<void, DbFailure> connectWithHooks(Context &ctx, DbConnection &connection, ConnectionRole role);

// The major version before the first dot; 8 when that is not a number.
int majorVersionOf(std::string_view versionText);

} // namespace zuna
