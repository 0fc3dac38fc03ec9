// The in-process fake SQL Server: rules, answers, the statement record and its connections.
#include "tests/support/fake_sql_server.h"

#include <algorithm>
#include <map>

namespace zuna::test {

FakeAnswer FakeAnswer::ok()
{
    return {};
}

FakeAnswer FakeAnswer::table(std::vector<std::string> columns, std::vector<DbRow> rows)
{
    std::vector<DbColumn> typed;
    typed.reserve(columns.size());
    for (std::string &name : columns)
        typed.push_back(DbColumn{std::move(name), DbColumnType::Text, false});
    return table(std::move(typed), std::move(rows));
}

FakeAnswer FakeAnswer::table(std::vector<DbColumn> columns, std::vector<DbRow> rows)
{
    FakeAnswer answer;
    answer.kind = Kind::Rows;
    answer.rows = DbResultSet(std::move(columns), std::move(rows));
    return answer;
}

FakeAnswer FakeAnswer::error(long native, std::string message, std::string sqlState)
{
    FakeAnswer answer;
    answer.kind = Kind::Error;
    answer.errors.push_back(DbError{std::move(message), native, std::move(sqlState)});
    return answer;
}

FakeAnswer FakeAnswer::failWithoutError()
{
    FakeAnswer answer;
    answer.kind = Kind::NoErrorObject;
    return answer;
}

FakeAnswer FakeAnswer::fatal(long native, std::string message, std::string sqlState)
{
    FakeAnswer answer = error(native, std::move(message), std::move(sqlState));
    answer.dropsConnection = true;
    return answer;
}

namespace {

const DbError kLinkFailure{"[FreeTDS][SQL Server]Communication link failure", 20004, "08S01"};
const DbError kServerUnavailable{
    "[FreeTDS][SQL Server]Unable to connect: Adaptive Server is unavailable or does not exist", 20009, "08001"};

struct Rule {
    std::optional<std::regex> pattern; // nullopt: exact text
    std::string exact;
    FakeAnswer answer;
    int remaining = -1;

    bool matches(const std::string &sql) const { return pattern ? std::regex_search(sql, *pattern) : sql == exact; }
};

// Who is running a statement on one connection right now.
struct Activity {
    int running = 0;
    std::thread::id thread;
};

} // namespace

struct FakeSqlServer::Impl : DbConnectionFactory {
    mutable std::mutex mutex;
    std::vector<Rule> rules;
    std::vector<Statement> statements;
    std::chrono::milliseconds delay{0};
    std::function<void(const Statement &)> hook;
    std::function<std::optional<FakeAnswer>(const Statement &)> responder;
    std::string version = "15.00.2000";
    std::vector<DbError> refused;
    bool stopped = false;
    int failAfter = -1;
    std::vector<DbError> failAfterErrors;
    int created = 0;
    int opened = 0;
    int violations = 0;
    int running = 0;
    int maxRunning = 0;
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
        std::lock_guard lock(mutex);
        if (stopped)
            return std::vector<DbError>{kServerUnavailable};
        if (!refused.empty())
            return refused;
        if (failAfter >= 0 && opened >= failAfter)
            return failAfterErrors;
        ++opened;
        return std::nullopt;
    }

    FakeAnswer run(int connection, std::string database, std::string_view sql)
    {
        Statement statement{connection, std::move(database), std::string(sql), std::this_thread::get_id()};
        std::function<void(const Statement &)> onStatement;
        std::chrono::milliseconds wait{0};
        FakeAnswer answer = begin(statement, onStatement, wait);
        // Outside the lock, so that statements of other connections overlap.
        if (onStatement)
            onStatement(statement);
        if (wait.count() > 0)
            std::this_thread::sleep_for(wait);
        end(connection);
        return answer;
    }

  private:
    FakeAnswer begin(const Statement &statement, std::function<void(const Statement &)> &onStatement,
                     std::chrono::milliseconds &wait)
    {
        std::lock_guard lock(mutex);
        onStatement = hook;
        wait = delay;
        statements.push_back(statement);
        Activity &on = activity[statement.connection];
        if (on.running > 0 && on.thread != statement.thread)
            ++violations;
        ++on.running;
        on.thread = statement.thread;
        maxRunning = std::max(maxRunning, ++running);
        if (stopped) {
            FakeAnswer gone = FakeAnswer::fatal(kLinkFailure.native, kLinkFailure.message, kLinkFailure.sqlState);
            return gone;
        }
        if (responder) {
            if (std::optional<FakeAnswer> answer = responder(statement))
                return std::move(*answer);
        }
        return answerFor(statement.sql);
    }

    void end(int connection)
    {
        std::lock_guard lock(mutex);
        --activity[connection].running;
        --running;
    }

    FakeAnswer answerFor(const std::string &sql)
    {
        for (auto rule = rules.rbegin(); rule != rules.rend(); ++rule) {
            if (rule->remaining == 0 || !rule->matches(sql))
                continue;
            if (rule->remaining > 0)
                --rule->remaining;
            return rule->answer;
        }
        return FakeAnswer::ok();
    }
};

namespace {

DbFailure failureOf(const FakeAnswer &answer)
{
    if (answer.kind == FakeAnswer::Kind::NoErrorObject)
        return DbFailure{DbFailureKind::NoErrorObject, {}};
    return DbFailure{DbFailureKind::Driver, answer.errors, answer.dropsConnection};
}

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
        close();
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

    std::expected<DbResultSet, DbFailure> query(std::string_view sql) override
    {
        auto answer = send(sql);
        if (!answer)
            return std::unexpected(answer.error());
        return std::move(answer->rows);
    }

    std::expected<void, DbFailure> beginTransaction() override { return execute("<BEGIN>"); }
    std::expected<void, DbFailure> commit() override { return execute("<COMMIT>"); }
    std::expected<void, DbFailure> rollback() override { return execute("<ROLLBACK>"); }

  private:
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
        FakeAnswer answer = m_server.run(m_number, databaseName(), sql);
        if (answer.dropsConnection)
            m_dead = true;
        if (answer.kind == FakeAnswer::Kind::Error || answer.kind == FakeAnswer::Kind::NoErrorObject)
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
    return std::make_unique<FakeConnection>(*this, ++created);
}

FakeSqlServer::FakeSqlServer() : m_impl(std::make_unique<Impl>()) {}

FakeSqlServer::~FakeSqlServer() = default;

void FakeSqlServer::onExact(std::string sql, FakeAnswer answer, int times)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->rules.push_back(Rule{std::nullopt, std::move(sql), std::move(answer), times});
}

void FakeSqlServer::onRegex(const std::string &pattern, FakeAnswer answer, int times)
{
    std::regex compiled(pattern, std::regex::ECMAScript);
    std::lock_guard lock(m_impl->mutex);
    m_impl->rules.push_back(Rule{std::move(compiled), {}, std::move(answer), times});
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

void FakeSqlServer::refuseLogin(std::vector<DbError> errors)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->refused = std::move(errors);
}

void FakeSqlServer::stop()
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->stopped = true;
}

void FakeSqlServer::failOpensAfter(int n, std::vector<DbError> errors)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->failAfter = n;
    m_impl->failAfterErrors = std::move(errors);
}

std::vector<FakeSqlServer::Statement> FakeSqlServer::statements() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->statements;
}

std::vector<std::string> FakeSqlServer::sqlTexts() const
{
    std::vector<std::string> texts;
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
