// The in-process fake SQL Server: rules, answers, the statement record and its connections.
#include "tests/support/fake_sql_server.h"

#include <algorithm>
#include <map>

namespace zuna::test {

namespace {

// Plays a SQL Server inside the test process. The factory hands out connections that keep only
// their own open and dead state; every statement they send runs through one shared Impl, which
// records it, chooses an answer from the stopped state, the responder or the rules, and tracks
// overlapping use. The connection then turns that answer into a result set or a driver failure.
// Counters, settings and the record are guarded by the Impl mutex, while hooks and delays run
// without it.
const DbError kLinkFailure{"[FreeTDS][SQL Server]Communication link failure", 20004, "08S01"};
const DbError kServerUnavailable{
    "[FreeTDS][SQL Server]Unable to connect: Adaptive Server is unavailable or does not exist", 20009, "08001"};

// Who is running a statement on one connection right now.
struct Activity {
    int running = 0;
    std::thread::id thread;
};

} // namespace

// Shared state of the server and the factory at once. Connections hold a reference to it, so they
// must not outlive the FakeSqlServer that owns it.
struct FakeSqlServer::Impl : DbConnectionFactory {
    mutable std::mutex mutex;
    FakeRuleBook rules;
    std::vector<Statement> statements;
    std::chrono::milliseconds delay{0};
    std::function<void(const Statement &)> hook;
    std::function<std::optional<FakeAnswer>(const Statement &)> responder;
    std::string version = "15.00.2000";
    std::vector<DbError> refused;
    bool stopped = false;
    // Negative means no limit, here and for failAfter.
    int stopAfter = -1;
    int failAfter = -1;
    std::vector<DbError> failAfterErrors;
    int created = 0;
    int opened = 0;
    int violations = 0;
    int running = 0;
    int maxRunning = 0;
    // Keyed by connection number; an entry appears with the first statement of that connection.
    std::map<int, Activity> activity;

    int deadUses = 0;

    std::unique_ptr<DbConnection> create() override;

    void countDeadUse()
    {
        std::lock_guard lock(mutex);
        ++deadUses;
    }

    // Refused opens answer with these errors; nullopt lets the open succeed (and counts it).
    std::optional<std::vector<DbError>> admit()
    {
        // The order decides which errors are seen: a stopped server hides refused logins, and
        // those hide the limit on opens. Only a successful open is counted.
        std::lock_guard lock(mutex);
        if (stopped)
            return std::vector<DbError>{kServerUnavailable};
        if (!refused.empty())
            return refused;
        // With failAfter 2 the first two opens succeed and the third gets the errors, as opened is
        // then 2.
        if (failAfter >= 0 && opened >= failAfter)
            return failAfterErrors;
        ++opened;
        return std::nullopt;
    }

    // Brackets a statement between begin and end. The answer is fixed in begin, so a hook that
    // stops the server or adds a rule affects later statements, not this one.
    FakeAnswer run(int connection, std::string database, std::string_view sql)
    {
        Statement statement{connection, std::move(database), std::string(sql), std::this_thread::get_id()};
        std::function<void(const Statement &)> onStatement;
        std::chrono::milliseconds wait{0};
        FakeAnswer answer = begin(statement, Statement(statement), onStatement, wait);
        // Outside the lock, so that statements of other connections overlap.
        if (onStatement)
            onStatement(statement);
        if (wait.count() > 0)
            std::this_thread::sleep_for(wait);
        end(connection);
        return answer;
    }

  private:
    // The record is copied before the lock: the workers of a benchmark share this server.
    FakeAnswer begin(const Statement &statement, Statement record,
                     std::function<void(const Statement &)> &onStatement, std::chrono::milliseconds &wait)
    {
        std::lock_guard lock(mutex);
        // Copied out under the lock, so replacing the hook meanwhile cannot disturb a statement
        // already under way.
        onStatement = hook;
        statements.push_back(std::move(record));
        Activity &on = activity[statement.connection];
        // Counts a second thread entering a connection whose statement has not ended. Nested use
        // from the same thread, such as a hook sending on its own connection, is not a violation.
        if (on.running > 0 && on.thread != statement.thread)
            ++violations;
        ++on.running;
        on.thread = statement.thread;
        maxRunning = std::max(maxRunning, ++running);
        // The statement is already in the record here: with stopAfter 2 the third one finds size 3
        // and stops the server. Clearing the record starts this count anew.
        if (stopAfter >= 0 && static_cast<int>(statements.size()) > stopAfter)
            stopped = true;
        std::optional<FakeAnswer> answer;
        // Stopping outranks responder and rules. The fatal answer carries the drop flag, which
        // makes the sending connection dead.
        if (stopped)
            answer = FakeAnswer::fatal(kLinkFailure.native, kLinkFailure.message, kLinkFailure.sqlState);
        // Called with the mutex held, so a responder must not call members of this server that
        // take it; that would deadlock. Returning nullopt passes the statement on to the rules.
        if (!answer && responder)
            answer = responder(statement);
        if (!answer)
            answer = answerFor(statement.sql);
        // Both delays add up: 20 ms per statement and 30 ms of the answer make 50 ms.
        wait = delay + answer->delay;
        return std::move(*answer);
    }

    // Must follow each begin, or the connection would look busy and the next thread to use it
    // would count as a violation.
    void end(int connection)
    {
        std::lock_guard lock(mutex);
        --activity[connection].running;
        --running;
    }

    FakeAnswer answerFor(const std::string &sql)
    {
        // A statement without a rule succeeds with no rows, so tests only describe what they care
        // about. The rule book has its own lock, taken here inside the Impl mutex.
        return rules.answerFor(sql).value_or(FakeAnswer::ok());
    }
};

namespace {

// The failure of a batch as the driver reports it: the errors of the first failing part;
// once a result has failed the driver manager answers no further results. Without any
// error, no error object.
DbFailure failureOf(const FakeAnswer &answer)
{
    // For a batch of error A followed by error B only A is reported, because the loop ends at the
    // first failing part.
    std::vector<DbError> errors;
    for (const FakeAnswer *part : answer.parts()) {
        errors.insert(errors.end(), part->errors.begin(), part->errors.end());
        if (part->kind == FakeAnswer::Kind::Error || part->kind == FakeAnswer::Kind::NoErrorObject)
            break;
    }
    if (errors.empty())
        return DbFailure{DbFailureKind::NoErrorObject, {}};
    return DbFailure{DbFailureKind::Driver, std::move(errors), answer.dropsConnection};
}

// The first result set of the batch; none when no part has rows.
DbResultSet firstRowsOf(const FakeAnswer &answer)
{
    for (const FakeAnswer *part : answer.parts()) {
        if (part->kind == FakeAnswer::Kind::Rows)
            return part->rows;
    }
    return {};
}

// One connection of the fake. Its own fields have no lock; the server only detects use from
// several threads, it does not serialise it.
class FakeConnection final : public DbConnection {
  public:
    FakeConnection(FakeSqlServer::Impl &server, int number) : m_server(server), m_number(number) {}

    void setConnectionString(std::string connectionString) override
    {
        m_connectionString = std::move(connectionString);
    }
    const std::string &connectionString() const override { return m_connectionString; }
    void setCommandTimeout(int seconds) override { m_timeout = seconds; }
    int commandTimeout() const override { return m_timeout; }

    std::expected<void, DbFailure> open() override
    {
        // Closing first clears the dead mark, so reopening revives a dropped connection, and a
        // refused open leaves it closed.
        close();
        // Only open touches these errors; a failing statement reports through its return value
        // alone.
        m_lastErrors.clear();
        if (auto refused = m_server.admit()) {
            m_lastErrors = *refused;
            return std::unexpected(DbFailure{DbFailureKind::Driver, m_lastErrors});
        }
        m_open = true;
        return {};
    }

    void close() override
    {
        m_open = false;
        m_dead = false;
    }
    bool connected() const override { return m_open; }
    const std::vector<DbError> &lastErrors() const override { return m_lastErrors; }

    std::string databaseName() const override { return connectionStringValue(m_connectionString, "Database"); }
    std::string dataSource() const override { return connectionStringValue(m_connectionString, "Server"); }
    std::string serverVersion() const override
    {
        if (!m_open)
            return {};
        std::lock_guard lock(m_server.mutex);
        return m_server.version;
    }

    std::expected<void, DbFailure> execute(std::string_view sql) override
    {
        auto answer = send(sql);
        if (!answer)
            return std::unexpected(answer.error());
        return {};
    }

    // Shares the path of execute, so a statement is recorded and answered alike. A batch without
    // rows yields an empty result set, not a failure.
    std::expected<DbResultSet, DbFailure> query(std::string_view sql) override
    {
        auto answer = send(sql);
        if (!answer)
            return std::unexpected(answer.error());
        return firstRowsOf(*answer);
    }

    // Transactions travel as marker statements: they appear in the record, and rules can match or
    // fail them like SQL text.
    std::expected<void, DbFailure> beginTransaction() override { return execute("<BEGIN>"); }
    std::expected<void, DbFailure> commit() override { return execute("<COMMIT>"); }
    std::expected<void, DbFailure> rollback() override { return execute("<ROLLBACK>"); }

  private:
    // Statements on a closed or dead connection end here and never reach the server's record.
    // Otherwise the server runs the statement, and any failing part fails the whole batch.
    std::expected<FakeAnswer, DbFailure> send(std::string_view sql)
    {
        if (!m_open)
            return std::unexpected(
                DbFailure{DbFailureKind::DataAccess, {DbError{"Connection is not open", 0, "08003"}}});
        // Like the driver: a dead connection still counts as open and fails every statement.
        if (m_dead) {
            m_server.countDeadUse();
            return std::unexpected(DbFailure{DbFailureKind::Driver, {kLinkFailure}, true});
        }
        // The database name is read from the connection string for each statement, so SQL that
        // switches the database does not change it.
        FakeAnswer answer = m_server.run(m_number, databaseName(), sql);
        if (answer.dropsConnection)
            m_dead = true;
        if (answer.dropsConnection || answer.failsAnyPart())
            return std::unexpected(failureOf(answer));
        return answer;
    }

    FakeSqlServer::Impl &m_server;
    int m_number;
    std::string m_connectionString;
    int m_timeout = 30;
    bool m_open = false;
    bool m_dead = false;
    std::vector<DbError> m_lastErrors;
};

} // namespace

std::unique_ptr<DbConnection> FakeSqlServer::Impl::create()
{
    std::lock_guard lock(mutex);
    // Numbers start at 1 and stay with the connection object, also across a reopen.
    return std::make_unique<FakeConnection>(*this, ++created);
}

FakeSqlServer::FakeSqlServer() : m_impl(std::make_unique<Impl>()) {}

// Defined here because destroying the owned Impl needs its complete type.
FakeSqlServer::~FakeSqlServer() = default;

void FakeSqlServer::onExact(std::string sql, FakeAnswer answer, int times)
{
    m_impl->rules.onExact(std::move(sql), std::move(answer), times);
}

void FakeSqlServer::onRegex(const std::string &pattern, FakeAnswer answer, int times)
{
    m_impl->rules.onRegex(pattern, std::move(answer), times);
}

FakeRuleBook &FakeSqlServer::rules()
{
    return m_impl->rules;
}

void FakeSqlServer::setDelay(std::chrono::milliseconds perStatement)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->delay = perStatement;
}

void FakeSqlServer::setStatementHook(std::function<void(const Statement &)> hook)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->hook = std::move(hook);
}

void FakeSqlServer::setResponder(std::function<std::optional<FakeAnswer>(const Statement &)> responder)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->responder = std::move(responder);
}

void FakeSqlServer::setServerVersion(std::string version)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->version = std::move(version);
}

// The refusal lasts until an empty list is set, which lets opens through again.
void FakeSqlServer::refuseLogin(std::vector<DbError> errors)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->refused = std::move(errors);
}

// Open connections learn of it with their next statement, which fails as a link failure; new opens
// are refused.
void FakeSqlServer::stop()
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->stopped = true;
}

void FakeSqlServer::stopAfter(int statements)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->stopAfter = statements;
}

// Counts every successful open since the server was created, not since this call: with three
// already made, n = 3 refuses the next one.
void FakeSqlServer::failOpensAfter(int n, std::vector<DbError> errors)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->failAfter = n;
    m_impl->failAfterErrors = std::move(errors);
}

// Returns a copy, so callers can walk it while other threads go on sending.
std::vector<FakeSqlServer::Statement> FakeSqlServer::statements() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->statements;
}

std::vector<std::string> FakeSqlServer::sqlTexts() const
{
    std::vector<std::string> texts;
    // Iterates over the copy from statements(), which takes the lock itself; holding the mutex
    // around this call would deadlock.
    for (const Statement &s : statements())
        texts.push_back(s.sql);
    return texts;
}

std::vector<std::string> FakeSqlServer::sqlTextsOf(int connection) const
{
    std::vector<std::string> texts;
    for (const Statement &s : statements()) {
        if (s.connection == connection)
            texts.push_back(s.sql);
    }
    return texts;
}

void FakeSqlServer::clearStatements()
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->statements.clear();
}

int FakeSqlServer::connectionsCreated() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->created;
}

// Counts statements tried on a connection after it was dropped, before any close or reopen; the
// one that suffered the drop is not included.
int FakeSqlServer::deadConnectionUses() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->deadUses;
}

int FakeSqlServer::opensSucceeded() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->opened;
}

int FakeSqlServer::concurrentUseViolations() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->violations;
}

// The peak across all connections, counted from begin to end, so time spent in the hook and the
// delay counts as running.
int FakeSqlServer::maxConcurrentStatements() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->maxRunning;
}

DbConnectionFactory &FakeSqlServer::factory()
{
    return *m_impl;
}

} // namespace zuna::test
