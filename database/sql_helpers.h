// The SQL helper routines: run one SQL text, report every failure with the SQL in it,
// and give the caller a simple result.
#pragma once

#include "foundation/db_connection.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace zuna {

struct Context;

// Failures are told apart by DbFailureKind: DataAccess (our own layer refused: not
// connected, a column the result lacks), Driver (the driver or the server sent
// diagnostics: syntax, missing object, timeout, lost connection) and NoErrorObject (failed
// without any diagnostic). Each kind has its own report texts. A failure without an error
// object is reported and then returned like the others (nothing, false, "", -1): no
// exception leaves these routines. Every text shown or logged has the administrator
// password masked by the error reports.

// An open result set positioned on its first row, or nullopt when the query failed.
std::optional<DbResultSet> _OpenSQL(Context &ctx, DbConnection &connection, std::string_view sql);
// _OpenSQL for a large result: its rows go to visit one at a time as they are read and are
// not held. False when the query failed (reported); rows visited before a failed read must
// then be discarded by the caller.
bool openSqlEachRow(Context &ctx, DbConnection &connection, std::string_view sql,
                    const DbConnection::RowVisitor &visit);
bool _ExecSQL(Context &ctx, DbConnection &connection, std::string_view sql);
// First column of the first row; "" for no row, NULL or failure.
std::string _SQLString(Context &ctx, DbConnection &connection, std::string_view sql);
// First column of the first row; 0 for no row or NULL; -1 when the query failed.
std::int64_t _SQLInt(Context &ctx, DbConnection &connection, std::string_view sql);
// Usable from any thread: logs, times and reports through _error on the UI thread.
bool _updateSqlWorkI(Context &ctx, DbConnection &connection, std::string_view Sqltext);
// _updateSqlWorkI without the failure report: the caller decides how to report it (the
// script runner reports a lost connection once, not once per batch).
std::expected<void, DbFailure> runSqlWork(Context &ctx, DbConnection &connection, std::string_view Sqltext);
// _updateSqlWorkI's report of a failed SQL text (title "Chyba u SQL prikazu", the text by
// the failure's kind); the script runner's worker tasks report their own failures so too.
void reportSqlWorkFailure(Context &ctx, std::string_view sql, const DbFailure &failure);
// True when the server is too old (the error has been reported).
bool _CheckSQLVersion(Context &ctx, DbConnection &connection);

// A whole decimal number with an optional sign and nothing else around it; nullopt otherwise.
std::optional<long long> wholeNumber(std::string_view text);
int _PosN(std::string_view substring, std::string_view text, int n);
std::string _ReplaceAll(std::string_view text, std::string_view oldText, std::string_view newText,
                        std::string_view flags);
std::string _LocalIP();

} // namespace zuna
