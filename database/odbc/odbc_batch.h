// Runs one SQL text on an ODBC statement and walks every result of the batch.
#pragma once

#include "foundation/db_connection.h"
#include "database/odbc/odbc_handles.h"

#include <expected>
#include <string_view>

namespace zuna {

// Executes sql unchanged and reads every result, so that the whole batch runs. The first
// result set that has columns is kept whole when keepRows is set; row counts are skipped.
// A failure of any statement fails the text, with the diagnostics of all of them in order;
// SQL_NO_DATA (a batch that counts no rows) is success. With visit, that result set's rows
// go to visit one by one as they are read instead (the result given back has no rows).
std::expected<DbResultSet, DbFailure> runOdbcBatch(const OdbcHandle &statement, std::string_view sql, bool keepRows,
                                                   const DbConnection::RowVisitor *visit = nullptr);

} // namespace zuna
