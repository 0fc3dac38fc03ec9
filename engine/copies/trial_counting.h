// The statements a trial's connections send, counted: every connection the copy's reinstall
// uses (the state's three and the script runner's workers) is wrapped for the trial's
// duration and unwrapped afterwards; worker threads count too.
#pragma once

#include "foundation/context.h"
#include "foundation/db_connection.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zuna::trial {

// A statement that failed: its text and error masked and bounded, and its number among the
// statements counted (from 1; a transaction request has the number of the statement before it).
struct FailedStatement {
    std::string statement;
    std::string error;
    std::int64_t ordinal = 0;
};

class StatementCounter {
  public:
    static constexpr std::size_t kKeptFailures = 50;
    static constexpr std::size_t kTextLimit = 2000; // bytes of a kept statement or error

    explicit StatementCounter(std::string password) : m_password(std::move(password)) {}

    // Counts one request; returns its number.
    std::int64_t count();
    void failed(std::int64_t ordinal, std::string_view statement, const DbFailure &failure);

    std::int64_t statements() const { return m_statements.load(); }
    // The first failures, in the order they were counted.
    std::vector<FailedStatement> failures() const;

  private:
    std::atomic<std::int64_t> m_statements = 0;
    mutable std::mutex m_mutex;
    std::vector<FailedStatement> m_failures;
    std::string m_password;
};

// Masked with the password and cut at a character's start to at most limit bytes ("…" added).
std::string boundedText(std::string_view text, std::string_view password, std::size_t limit);

// Forwards everything to the connection it holds and counts the statements (execute,
// query); a transaction request is no statement, but its failure is kept as one.
class CountingConnection final : public DbConnection {
  public:
    CountingConnection(std::unique_ptr<DbConnection> inner, StatementCounter &counter)
        : m_inner(std::move(inner)), m_counter(counter)
    {
    }

    std::unique_ptr<DbConnection> release() { return std::move(m_inner); }

    void setConnectionString(std::string connectionString) override;
    const std::string &connectionString() const override { return m_inner->connectionString(); }
    void setCommandTimeout(int seconds) override { m_inner->setCommandTimeout(seconds); }
    int commandTimeout() const override { return m_inner->commandTimeout(); }
    std::expected<void, DbFailure> open() override { return m_inner->open(); }
    void close() override { m_inner->close(); }
    bool connected() const override { return m_inner->connected(); }
    const std::vector<DbError> &lastErrors() const override { return m_inner->lastErrors(); }
    std::string databaseName() const override { return m_inner->databaseName(); }
    std::string serverVersion() const override { return m_inner->serverVersion(); }
    std::string dataSource() const override { return m_inner->dataSource(); }

    std::expected<void, DbFailure> execute(std::string_view sql) override;
    std::expected<DbResultSet, DbFailure> query(std::string_view sql) override;
    // Forwarded, so that the copy's reinstall reads large results row by row as a real run does.
    std::expected<void, DbFailure> queryEachRow(std::string_view sql, const RowVisitor &visit) override;
    std::expected<void, DbFailure> beginTransaction() override;
    std::expected<void, DbFailure> commit() override;
    std::expected<void, DbFailure> rollback() override;

  private:
    template <typename Result> Result counted(std::string_view statement, Result result, std::int64_t ordinal);

    std::unique_ptr<DbConnection> m_inner;
    StatementCounter &m_counter;
};

class CountingFactory final : public DbConnectionFactory {
  public:
    CountingFactory(DbConnectionFactory &inner, StatementCounter &counter) : m_inner(inner), m_counter(counter) {}
    std::unique_ptr<DbConnection> create() override;

  private:
    DbConnectionFactory &m_inner;
    StatementCounter &m_counter;
};

// For its scope: the state's connections wrapped and new connections made counting; on
// every path out the state gets its own connections back and the source its factory.
class CountedConnections {
  public:
    CountedConnections(Context &ctx, StatementCounter &counter);
    ~CountedConnections();
    CountedConnections(const CountedConnections &) = delete;
    CountedConnections &operator=(const CountedConnections &) = delete;

  private:
    Context &m_ctx;
    CountingFactory m_factory;
    ConnectionSource::Redirect m_redirect;
};

} // namespace zuna::trial
