// The connection contract: what every part of the program may do with a database
// connection. ODBC implements it; the tests' fake server implements it too.
#pragma once

#include "foundation/db_result_set.h"

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zuna {

// One diagnostic of the driver or the server.
struct DbError {
    std::string message;
    long native = 0;       // the server's error number (18456, 4060, ...)
    std::string sqlState;  // five characters, empty when not known
};

// The three kinds of failure the SQL helpers tell apart.
enum class DbFailureKind {
    DataAccess,     // our own data-access layer refused (not connected, missing column, ...)
    Driver,         // the driver or the server answered with diagnostics
    NoErrorObject,  // failed without any diagnostic
};

struct DbFailure {
    DbFailureKind kind = DbFailureKind::Driver;
    std::vector<DbError> errors; // in the order the driver lists them
    // The server dropped the connection (communication link failure, a fatal error): it
    // cannot run anything more and must not be handed another statement.
    bool connectionLost = false;

    // All messages joined by a blank, as one error text.
    std::string message() const;
};

class DbConnection {
public:
    virtual ~DbConnection() = default;

    virtual void setConnectionString(std::string connectionString) = 0;
    virtual const std::string &connectionString() const = 0;
    virtual void setCommandTimeout(int seconds) = 0;
    virtual int commandTimeout() const = 0;

    virtual std::expected<void, DbFailure> open() = 0;
    virtual void close() = 0;
    virtual bool connected() const = 0;
    // The errors of the last failed open, in order.
    virtual const std::vector<DbError> &lastErrors() const = 0;

    virtual std::string databaseName() const = 0; // from the connection string
    virtual std::string serverVersion() const = 0; // "15.00.2000"; empty when not connected
    virtual std::string dataSource() const = 0;   // the server named in the connection string

    virtual std::expected<void, DbFailure> execute(std::string_view sql) = 0;
    virtual std::expected<DbResultSet, DbFailure> query(std::string_view sql) = 0;
    // The first result set handed over one row at a time, as the rows arrive, so that a large
    // result is never held whole beside what the caller makes of it. visit gets a result set
    // holding only the current row; rows already visited stay visited when a later read fails.
    // This default holds the result whole and hands its rows over.
    using RowVisitor = std::function<void(DbResultSet &row)>;
    virtual std::expected<void, DbFailure> queryEachRow(std::string_view sql, const RowVisitor &visit);

    virtual std::expected<void, DbFailure> beginTransaction() = 0;
    virtual std::expected<void, DbFailure> commit() = 0;
    virtual std::expected<void, DbFailure> rollback() = 0;
};

class DbConnectionFactory {
public:
    virtual ~DbConnectionFactory() = default;
    virtual std::unique_ptr<DbConnection> create() = 0;
};

// How a driver reads a braced value: the ODBC rule ("}}" is one '}', the value ends at a
// single '}'), or FreeTDS's (the value ends at the first '}' followed by ';' and is taken as
// it stands; without such an end it runs to the end of the string, closing brace included).
enum class BraceRule { Odbc, FreeTds };

// Reads a key of an ODBC connection string ("Database", "Server"), without regard to
// case, with brace quoting undone as the driver undoes it; empty when absent.
std::string connectionStringValue(std::string_view connectionString, std::string_view key,
                                  BraceRule rule = BraceRule::Odbc);

} // namespace zuna
