// A scriptable in-process SQL Server for tests: rules answer statements, every statement
// is recorded with the connection that sent it.
#pragma once

#include "foundation/db_connection.h"
#include "tests/support/fake_rules.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zuna::test {

class FakeSqlServer {
public:
    struct Statement {
        int connection = 0;     // 1, 2, ... in the order connections were created
        std::string database;   // Database= of the connection string at the time
        std::string sql;        // exactly as sent; begin/commit/rollback as "<BEGIN>", "<COMMIT>", "<ROLLBACK>"
        std::thread::id thread;
    };

    FakeSqlServer();
    ~FakeSqlServer();

    // Rules as FakeRuleBook reads them. Of an answer's wire details the fake keeps the
    // meaning: several results fail when one fails, with the errors of the first
    // failing part as the driver reports them, and give the first result set; a delay
    // waits; a dropped connection fails as FreeTDS reports it (20017), stays "connected"
    // and fails every later statement with 08S01, as the ODBC backend does.
    void onExact(std::string sql, FakeAnswer answer, int times = -1);
    void onRegex(const std::string &pattern, FakeAnswer answer, int times = -1);
    // A statement no rule matches succeeds: no rows for a query.
    // Answers computed by the test (a model of server state, say); asked before the rules,
    // nullopt leaves the statement to them. Runs under the server's lock: it must not call
    // back into the server.
    void setResponder(std::function<std::optional<FakeAnswer>(const Statement &)> responder);

    FakeRuleBook &rules();

    void setDelay(std::chrono::milliseconds perStatement);
    // Runs on the sending thread for every statement that reaches the server, outside the
    // server's lock, before the delay and the answer (e.g. to advance a test clock).
    void setStatementHook(std::function<void(const Statement &)> hook);
    void setServerVersion(std::string version); // default "15.00.2000"
    // Every open fails with these errors (empty: logins succeed again).
    void refuseLogin(std::vector<DbError> errors);
    // Opens after the first n successful ones fail with these errors.
    void failOpensAfter(int n, std::vector<DbError> errors);
    // The server goes away: every statement on every connection fails as a lost connection
    // (08S01), and opens fail. stopAfter: once that many statements have reached it.
    void stop();
    void stopAfter(int statements);

    std::vector<Statement> statements() const;
    std::vector<std::string> sqlTexts() const;               // all statements, in order
    std::vector<std::string> sqlTextsOf(int connection) const;
    void clearStatements();

    int connectionsCreated() const;
    int opensSucceeded() const;
    // Statements sent on a connection the server had dropped (they never reach it).
    int deadConnectionUses() const;
    // Times a connection was used by a second thread while a statement of another thread
    // was running on it.
    int concurrentUseViolations() const;
    // Most statements running at the same time over all connections.
    int maxConcurrentStatements() const;

    // Makes connections to this server; it must outlive them.
    DbConnectionFactory &factory();

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

} // namespace zuna::test
