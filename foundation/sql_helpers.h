// The SQL helper routines: run one SQL text, report every failure with the SQL in it,
// and give the caller a simple result.
#pragma once

#include "foundation/db_connection.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zuna {

struct Context;

// An open result set positioned on its first row, or nullopt when the query failed.
std::optional<DbResultSet> _OpenSQL(Context &ctx, DbConnection &connection, std::string_view sql);
bool _ExecSQL(Context &ctx, DbConnection &connection, std::string_view sql);
// First column of the first row; "" for no row, NULL or failure.
std::string _SQLString(Context &ctx, DbConnection &connection, std::string_view sql);
// First column of the first row; 0 for no row or NULL; -1 when the query failed.
std::int64_t _SQLInt(Context &ctx, DbConnection &connection, std::string_view sql);
// Usable from any thread: logs, times and reports through _error on the UI thread.
bool _updateSqlWorkI(Context &ctx, DbConnection &connection, std::string_view Sqltext);
// True when the server is too old (the error has been reported).
bool _CheckSQLVersion(Context &ctx, DbConnection &connection);

int _PosN(std::string_view substring, std::string_view text, int n);
std::string _ReplaceAll(std::string_view text, std::string_view oldText, std::string_view newText,
                        std::string_view flags);
std::string _LocalIP();

} // namespace zuna
