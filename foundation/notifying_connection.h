// A connection that tells its owner when a statement starts and stops waiting on the server.
#pragma once

#include "foundation/db_connection.h"

#include <functional>
#include <memory>

namespace zuna {

class NotifyingConnection final : public DbConnection {
  public:
    // onServerWait(true) before a statement goes to the server, onServerWait(false) after.
    NotifyingConnection(std::unique_ptr<DbConnection> inner, std::function<void(bool)> onServerWait);

    void setConnectionString(std::string connectionString) override;
    const std::string &connectionString() const override;
    void setCommandTimeout(int seconds) override;
    int commandTimeout() const override;

    std::expected<void, DbFailure> open() override;
    void close() override;
    bool connected() const override;
    const std::vector<DbError> &lastErrors() const override;

    std::string databaseName() const override;
    std::string serverVersion() const override;
    std::string dataSource() const override;

    std::expected<void, DbFailure> execute(std::string_view sql) override;
    std::expected<DbResultSet, DbFailure> query(std::string_view sql) override;

    std::expected<void, DbFailure> beginTransaction() override;
    std::expected<void, DbFailure> commit() override;
    std::expected<void, DbFailure> rollback() override;

  private:
    template <typename Fn> auto waiting(Fn &&fn);

    std::unique_ptr<DbConnection> m_inner;
    std::function<void(bool)> m_onServerWait;
};

} // namespace zuna
