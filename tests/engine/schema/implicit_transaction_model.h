// One product table and its copy table on the data session, kept as SQL Server keeps them
// while the connection has autocommit off (implicit-transaction mode): a statement that
// touches a table opens a transaction; a deadlock victim's transaction is rolled back
// whole and the next such statement silently opens a new one.
#pragma once

#include "tests/support/fake_sql_server.h"

#include <optional>
#include <string>
#include <vector>

namespace zuna::engine::test {

class ImplicitTransactionModel {
  public:
    // The table holds rows known by their identity values; copyColumns is how the driver
    // describes "select * from #R_" + table (its read-only flags differ between drivers).
    ImplicitTransactionModel(zuna::test::FakeSqlServer &server, int connection, std::string table,
                             std::string identityColumn, std::string computedColumn, std::vector<int> identities,
                             std::vector<DbColumn> copyColumns);

    // The statement that starts with prefix fails the next time: as a deadlock victim (the
    // server rolls the transaction back) or with a plain error (the transaction stays).
    void deadlockAt(std::string prefix);
    void errorAt(std::string prefix);

    // The table as the session sees it now; nullopt when it does not exist.
    std::optional<std::vector<int>> table() const;
    bool copyExists() const;
    bool transactionOpen() const;
    // The table whose identity values may be inserted; empty when none.
    std::string identityInsertOn() const;

  private:
    struct Tables {
        std::optional<std::vector<int>> table;
        std::optional<std::vector<int>> copy;
    };
    struct Failure {
        std::string prefix;
        bool deadlock = false;
    };

    std::optional<zuna::test::FakeAnswer> answer(const zuna::test::FakeSqlServer::Statement &statement);
    std::optional<zuna::test::FakeAnswer> injectedFailure(const std::string &sql);
    zuna::test::FakeAnswer apply(const std::string &sql);
    zuna::test::FakeAnswer endTransaction(const std::string &sql);
    zuna::test::FakeAnswer identityInsert(const std::string &sql);
    zuna::test::FakeAnswer insert(const std::string &sql, const std::string &target,
                                  const std::optional<std::vector<int>> &source, std::optional<std::vector<int>> &into);
    void serverRollback();

    int m_connection;
    std::string m_name;
    std::string m_copyName;
    std::string m_identityColumn;
    std::string m_computedColumn;
    std::vector<DbColumn> m_copyColumns;
    Tables m_now;
    Tables m_atBegin;
    bool m_implicit = false;
    bool m_open = false;
    std::string m_identityInsertOn;
    std::vector<Failure> m_failures;
};

} // namespace zuna::engine::test
