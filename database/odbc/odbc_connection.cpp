// ODBC connections: connect without prompt, run batches, transactions, server properties.
#include "database/odbc/odbc_connection.h"

#include "database/odbc/odbc_batch.h"
#include "database/odbc/odbc_handles.h"
#include "database/odbc/odbc_settings.h"
#include "database/odbc/odbc_text.h"
#include "foundation/text_util.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>

namespace zuna {

// Opens a database connection through the ODBC driver manager and runs SQL on it. A factory
// allocates one ODBC environment, or keeps the failure, and shares it with the connections it
// creates. Opening closes what was open, connects and reads the server version; after that each
// batch goes through one cached statement handle, which is dropped when a batch fails.
// Transactions are made by switching autocommit off and back on. Failures come back as values
// holding diagnostics copied from the handle, so they are read before that handle is reset.
struct OdbcConnectionFactory::Environment {
    OdbcHandle handle;
    std::optional<DbFailure> failure; // why there is no handle
};

namespace {

using Environment = OdbcConnectionFactory::Environment;

// For failures found here, before any driver call: there are no diagnostics to read, so the native
// code is 0 and the SQLSTATE empty.
DbFailure dataAccessFailure(std::string message)
{
    return DbFailure{DbFailureKind::DataAccess, {DbError{std::move(message), 0, {}}}};
}

// ODBC takes integer attributes in the pointer argument itself, not through an address; the result
// must not be dereferenced.
SQLPOINTER integerAttribute(std::uintptr_t value)
{
    return reinterpret_cast<SQLPOINTER>(value);
}

// The server dropped the connection: a communication link failure, or a fatal error
// (severity 20 and above) after which the server closes the session and the driver marks
// the connection dead.
bool connectionLostAfter(const OdbcHandle &dbc, const DbFailure &failure)
{
    for (const DbError &error : failure.errors) {
        if (error.sqlState == "08S01")
            return true;
    }
    // Without a link failure in the diagnostics the driver is asked. A driver that does not
    // support the attribute fails the call, which counts as not lost.
    SQLUINTEGER dead = SQL_CD_FALSE;
    return SQL_SUCCEEDED(SQLGetConnectAttrW(dbc.get(), SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) &&
           dead == SQL_CD_TRUE;
}

std::string infoText(const OdbcHandle &dbc, SQLUSMALLINT info)
{
    // SQLGetInfoW counts in bytes, not characters: the 64 units are passed as 128 bytes, and a
    // 10-character version comes back as 20 bytes. On truncation the driver reports the full
    // length, so the resize is capped at the buffer.
    std::u16string text(64, u'\0');
    SQLSMALLINT bytes = 0;
    const auto capacity = static_cast<SQLSMALLINT>(text.size() * sizeof(SQLWCHAR));
    if (!SQL_SUCCEEDED(SQLGetInfoW(dbc.get(), info, text.data(), capacity, &bytes)))
        return {};
    text.resize(std::min<std::size_t>(static_cast<std::size_t>(bytes) / sizeof(SQLWCHAR), text.size()));
    return utf16ToUtf8(text);
}

// A value as the connection's own driver reads it (FreeTDS does not undo "}}").
std::string valueAsDriverReads(const std::string &connectionString, std::string_view key)
{
    // The driver name is looked up first, without a rule given, because the choice of rule for the
    // other values depends on it.
    const BraceRule rule =
        isFreeTdsDriver(connectionStringValue(connectionString, "Driver")) ? BraceRule::FreeTds : BraceRule::Odbc;
    return connectionStringValue(connectionString, key, rule);
}

// One connection and its state. It moves between closed and open through open() and close(), and
// m_dbc is the single mark of which of the two it is in.
class OdbcConnection final : public DbConnection {
  public:
    OdbcConnection(std::shared_ptr<const Environment> environment, int loginTimeoutSeconds)
        : m_environment(std::move(environment)), m_loginTimeoutSeconds(loginTimeoutSeconds)
    {
    }
    ~OdbcConnection() override { close(); }

    void setConnectionString(std::string connectionString) override
    {
        // Has no effect on a connection already open: the text is used by the next open().
        // databaseName() and dataSource() answer from the new text at once.
        m_connectionString = std::move(connectionString);
    }
    const std::string &connectionString() const override { return m_connectionString; }
    // Takes effect at the next batch, when statementForBatch() compares it with the timeout set on
    // the handle.
    void setCommandTimeout(int seconds) override { m_commandTimeout = seconds; }
    int commandTimeout() const override { return m_commandTimeout; }

    std::expected<void, DbFailure> open() override;
    void close() override;
    bool connected() const override { return static_cast<bool>(m_dbc); }
    const std::vector<DbError> &lastErrors() const override { return m_lastErrors; }

    // Taken from the connection string, not asked of the server, so a USE statement in a batch
    // does not change the answer.
    std::string databaseName() const override { return valueAsDriverReads(m_connectionString, "Database"); }
    std::string serverVersion() const override { return m_serverVersion; }
    std::string dataSource() const override { return valueAsDriverReads(m_connectionString, "Server"); }

    std::expected<void, DbFailure> execute(std::string_view sql) override;
    std::expected<DbResultSet, DbFailure> query(std::string_view sql) override;
    std::expected<void, DbFailure> queryEachRow(std::string_view sql, const RowVisitor &visit) override;

    std::expected<void, DbFailure> beginTransaction() override;
    std::expected<void, DbFailure> commit() override { return endTransaction(SQL_COMMIT); }
    std::expected<void, DbFailure> rollback() override { return endTransaction(SQL_ROLLBACK); }

  private:
    std::expected<OdbcHandle, DbFailure> connectHandle();
    std::expected<std::reference_wrapper<const OdbcHandle>, DbFailure> statementForBatch();
    std::expected<DbResultSet, DbFailure> run(std::string_view sql, bool keepRows, const RowVisitor *visit = nullptr);
    std::expected<void, DbFailure> endTransaction(SQLSMALLINT completion);
    std::expected<void, DbFailure> setAutocommit(bool on);

    // Shared so that the environment outlives this connection even when the factory is gone; ODBC
    // needs it for as long as a connection handle exists.
    std::shared_ptr<const Environment> m_environment;
    int m_loginTimeoutSeconds;
    std::string m_connectionString;
    int m_commandTimeout = 30;
    OdbcHandle m_dbc; // set only while connected
    // Kept from one batch to the next while batches succeed: a handle allocated, set up and
    // freed for every one of thousands of statements costs more than the statement's own call.
    OdbcHandle m_statement;
    int m_statementTimeout = -1; // the timeout set on m_statement
    // Set once beginTransaction() has switched autocommit off; cleared by endTransaction() and
    // close().
    bool m_inTransaction = false;
    // Filled by a failed open() and cleared at the start of the next one. Failures of batches and
    // transactions go to the caller alone and are not kept here.
    std::vector<DbError> m_lastErrors;
    std::string m_serverVersion;
};

// FreeTDS left at its "auto" protocol version probes one version after another and never
// gives up on a server that accepts the connection but does not answer; pinned to TDS 7.4
// (SQL Server 2012 and later, older servers answer with their own) it keeps the login
// timeout.
std::string driverConnectionString(const std::string &connectionString)
{
    if (!isFreeTdsDriver(connectionStringValue(connectionString, "Driver")) ||
        !valueAsDriverReads(connectionString, "TDS_Version").empty())
        return connectionString;
    // "Driver=FreeTDS;Server=db" gets ";TDS_Version=7.4" added; a string that already ends in a
    // semicolon gets no second one.
    const char *separator = connectionString.ends_with(';') ? "" : ";";
    return connectionString + separator + "TDS_Version=7.4";
}

std::expected<OdbcHandle, DbFailure> OdbcConnection::connectHandle()
{
    // An environment that could not be allocated is reported here, at each open, since the
    // factory's constructor has no result to return it in.
    if (m_environment->failure)
        return std::unexpected(*m_environment->failure);
    auto dbc = allocateHandle(SQL_HANDLE_DBC, m_environment->handle);
    if (!dbc)
        return dbc;
    // An unreachable or silent server must fail within seconds, not hang the program.
    SQLSetConnectAttrW(dbc->get(), SQL_ATTR_LOGIN_TIMEOUT, integerAttribute(m_loginTimeoutSeconds), 0);
    std::u16string text = utf8ToUtf16(driverConnectionString(m_connectionString));
    // With no window handle and SQL_DRIVER_NOPROMPT, missing or wrong settings give an error
    // instead of a dialog. SQL_NTS relies on the terminator that a std::u16string keeps after its
    // text.
    const SQLRETURN rc = SQLDriverConnectW(dbc->get(), nullptr, reinterpret_cast<SQLWCHAR *>(text.data()), SQL_NTS,
                                           nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc))
        return std::unexpected(odbcFailure(*dbc));
    return dbc;
}

std::expected<void, DbFailure> OdbcConnection::open()
{
    // Reopening starts from a clean state: an unfinished transaction is rolled back and the cached
    // statement freed before the new connection is made.
    close();
    m_lastErrors.clear();
    auto dbc = connectHandle();
    if (!dbc) {
        m_lastErrors = dbc.error().errors;
        return std::unexpected(dbc.error());
    }
    // Must come before the move below, which leaves the local handle empty. m_dbc is set last, so
    // a failed open leaves the object closed.
    m_serverVersion = serverVersionText(infoText(*dbc, SQL_DBMS_VER));
    m_dbc = std::move(*dbc);
    return {};
}

void OdbcConnection::close()
{
    if (!m_dbc)
        return;
    // Work of an unfinished transaction is never kept by a disconnect.
    if (m_inTransaction)
        SQLEndTran(SQL_HANDLE_DBC, m_dbc.get(), SQL_ROLLBACK);
    m_inTransaction = false;
    // The statement belongs to the connection, and SQLDisconnect frees the statements still on it;
    // freeing it afterwards would use a dead handle.
    m_statement.reset();
    SQLDisconnect(m_dbc.get());
    m_dbc.reset();
    m_serverVersion.clear();
}

// Gives the cached statement, allocating it on first use or after a failed batch. The reference
// points at m_statement itself and holds until that is reset.
std::expected<std::reference_wrapper<const OdbcHandle>, DbFailure> OdbcConnection::statementForBatch()
{
    if (!m_dbc)
        return std::unexpected(dataAccessFailure("Connection is not open"));
    if (!m_statement) {
        auto statement = allocateHandle(SQL_HANDLE_STMT, m_dbc);
        if (!statement)
            return std::unexpected(statement.error());
        m_statement = std::move(*statement);
        // No valid timeout is -1, so the comparison below always differs for a new handle and the
        // timeout gets set.
        m_statementTimeout = -1;
    }
    // Zero and negative timeouts both become 0, which ODBC takes as no limit.
    const int seconds = m_commandTimeout > 0 ? m_commandTimeout : 0;
    if (m_statementTimeout != seconds) {
        const auto timeout = static_cast<std::uintptr_t>(seconds);
        if (!SQL_SUCCEEDED(SQLSetStmtAttrW(m_statement.get(), SQL_ATTR_QUERY_TIMEOUT, integerAttribute(timeout), 0))) {
            // The diagnostics live on the statement, so they are copied out before the reset frees
            // it.
            DbFailure failure = odbcFailure(m_statement);
            m_statement.reset();
            return std::unexpected(std::move(failure));
        }
        m_statementTimeout = seconds;
    }
    return std::cref(m_statement);
}

std::expected<DbResultSet, DbFailure> OdbcConnection::run(std::string_view sql, bool keepRows, const RowVisitor *visit)
{
    auto statement = statementForBatch();
    if (!statement)
        return std::unexpected(statement.error());
    auto result = runOdbcBatch(statement->get(), sql, keepRows, visit);
    if (result)
        return result; // every result was read: the handle is ready for the next batch
    // After a failure (a cancel, a timeout, an ended session) the handle's state is the
    // driver's: the next batch gets a new one.
    m_statement.reset();
    if (connectionLostAfter(m_dbc, result.error()))
        result.error().connectionLost = true;
    return result;
}

std::expected<void, DbFailure> OdbcConnection::execute(std::string_view sql)
{
    // Without kept rows the batch still runs to its end, and an error in a later statement is
    // still found.
    auto result = run(sql, false);
    if (!result)
        return std::unexpected(result.error());
    return {};
}

std::expected<DbResultSet, DbFailure> OdbcConnection::query(std::string_view sql)
{
    return run(sql, true);
}

std::expected<void, DbFailure> OdbcConnection::queryEachRow(std::string_view sql, const RowVisitor &visit)
{
    // The visitor is called while run() is working, so passing its address is enough. The result
    // left over has columns but no rows and is dropped.
    auto result = run(sql, true, &visit);
    if (!result)
        return std::unexpected(result.error());
    return {};
}

std::expected<void, DbFailure> OdbcConnection::setAutocommit(bool on)
{
    // ODBC has no call to begin a transaction: with autocommit off, the next statement starts one.
    const auto value = static_cast<std::uintptr_t>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF);
    if (!SQL_SUCCEEDED(SQLSetConnectAttrW(m_dbc.get(), SQL_ATTR_AUTOCOMMIT, integerAttribute(value), 0)))
        return std::unexpected(odbcFailure(m_dbc));
    return {};
}

std::expected<void, DbFailure> OdbcConnection::beginTransaction()
{
    if (!m_dbc)
        return std::unexpected(dataAccessFailure("Connection is not open"));
    if (m_inTransaction)
        return std::unexpected(dataAccessFailure("A transaction is already active"));
    auto off = setAutocommit(false);
    // Set only after the switch worked; otherwise the connection counts as still in autocommit.
    if (off)
        m_inTransaction = true;
    return off;
}

std::expected<void, DbFailure> OdbcConnection::endTransaction(SQLSMALLINT completion)
{
    if (!m_dbc)
        return std::unexpected(dataAccessFailure("Connection is not open"));
    if (!m_inTransaction)
        return std::unexpected(dataAccessFailure("No transaction is active"));
    std::expected<void, DbFailure> ended;
    if (!SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, m_dbc.get(), completion))) {
        ended = std::unexpected(odbcFailure(m_dbc));
        // Autocommit switched on would commit whatever the failed commit left open; the
        // commit's error is the one reported.
        if (completion == SQL_COMMIT)
            SQLEndTran(SQL_HANDLE_DBC, m_dbc.get(), SQL_ROLLBACK);
    }
    // Cleared whether or not the call above succeeded, so a second commit() or rollback() reports
    // that no transaction is active.
    m_inTransaction = false;
    auto on = setAutocommit(true);
    // The error from ending the transaction goes before one from restoring autocommit.
    if (!ended)
        return ended;
    return on;
}

std::shared_ptr<const Environment> makeEnvironment()
{
    auto environment = std::make_shared<Environment>();
    auto handle = allocateEnvironment();
    if (handle)
        environment->handle = std::move(*handle);
    else
        environment->failure = handle.error();
    return environment;
}

} // namespace

OdbcConnectionFactory::OdbcConnectionFactory(int loginTimeoutSeconds)
    : m_environment(makeEnvironment()), m_loginTimeoutSeconds(loginTimeoutSeconds)
{
}

OdbcConnectionFactory::~OdbcConnectionFactory() = default;

std::unique_ptr<DbConnection> OdbcConnectionFactory::create()
{
    // Does not connect; that waits for open().
    return std::make_unique<OdbcConnection>(m_environment, m_loginTimeoutSeconds);
}

std::string serverVersionText(std::string_view dbmsVersion)
{
    int parts[3] = {};
    const char *pos = dbmsVersion.data();
    const char *end = pos + dbmsVersion.size();
    for (int i = 0; i < 3; ++i) {
        // The end is checked before the dot is read. "12.5" stops here on its third turn and is
        // returned unchanged.
        if (i > 0 && (pos == end || *pos++ != '.'))
            return std::string(dbmsVersion);
        const auto parsed = std::from_chars(pos, end, parts[i]);
        // from_chars accepts a minus sign and reports numbers too large for int, so both cases are
        // caught here.
        if (parsed.ec != std::errc() || parts[i] < 0)
            return std::string(dbmsVersion);
        pos = parsed.ptr;
    }
    char text[48];
    // The widths are minimums: "15.0.42" gives "15.00.0042", while a five-digit build keeps all
    // its digits.
    std::snprintf(text, sizeof text, "%02d.%02d.%04d", parts[0], parts[1], parts[2]);
    return text;
}

std::expected<bool, DbFailure> isOdbcDriverRegistered(std::string_view driverName)
{
    // Listing drivers needs an environment but no connection; this one is freed on return.
    auto environment = allocateEnvironment();
    if (!environment)
        return std::unexpected(environment.error());
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    for (;;) {
        SQLWCHAR description[512] = {};
        SQLWCHAR attributes[2048] = {};
        SQLSMALLINT descriptionLength = 0;
        SQLSMALLINT attributesLength = 0;
        const SQLRETURN rc = SQLDriversW(environment->get(), direction, description, 512, &descriptionLength,
                                         attributes, 2048, &attributesLength);
        if (rc == SQL_NO_DATA)
            return false;
        if (!SQL_SUCCEEDED(rc))
            return std::unexpected(odbcFailure(*environment));
        // The reported length can exceed the buffer when a name is cut, so it is capped at 511
        // characters, leaving out the terminator.
        const std::u16string_view name(reinterpret_cast<const char16_t *>(description),
                                       std::min<std::size_t>(static_cast<std::size_t>(descriptionLength), 511));
        if (equalsNoCase(utf16ToUtf8(name), driverName))
            return true;
        direction = SQL_FETCH_NEXT;
    }
}

} // namespace zuna
