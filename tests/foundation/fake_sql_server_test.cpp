// The fake SQL Server that the tests of every subsystem stand on.
#include "tests/support/fake_sql_server.h"

#include <gtest/gtest.h>

#include <latch>

namespace zuna::test {
namespace {

// Pins down how the scripted SQL server behaves, since a fault in it would mislead the tests built
// on it. A test registers answers on the server, takes connections from its factory and sends
// statements; the server records each one that reaches it, picks an answer by rule and counts
// overlaps. This helper does the usual opening and hands over a connection ready for use. It
// checks with EXPECT because the fatal ASSERT macros cannot be used in a function that returns a
// value.
std::unique_ptr<DbConnection> openConnection(FakeSqlServer &server, const std::string &database = "master")
{
    auto connection = server.factory().create();
    connection->setConnectionString("Driver={FreeTDS};Server={srv\\inst};Database={" + database + "};UID={sa};PWD={x}");
    EXPECT_TRUE(connection->open().has_value());
    return connection;
}

TEST(FakeSqlServerTest, LatestMatchingRuleWinsAndLimitedRulesRunOut)
{
    FakeSqlServer server;
    // The order of registration matters, as a later rule goes before an earlier one. "select 1"
    // fits this rule and the next, so the exact one answers until its single use is spent. "select
    // * from t" fits this rule and the last, so it gets the error.
    server.onRegex("^select", FakeAnswer::table({"a"}, {{"general"}}));
    server.onExact("select 1", FakeAnswer::table({"a"}, {{"exact"}}), 1);
    server.onRegex("from t", FakeAnswer::error(208, "Invalid object name 't'."));
    auto c = openConnection(server);

    EXPECT_EQ(c->query("select 1")->asString(0), "exact");
    EXPECT_EQ(c->query("select 1")->asString(0), "general"); // the exact rule is used up
    auto failed = c->query("select * from t");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, DbFailureKind::Driver);
    ASSERT_EQ(failed.error().errors.size(), 1u);
    EXPECT_EQ(failed.error().errors[0].native, 208);
    EXPECT_EQ(failed.error().errors[0].sqlState, "42000");

    // A statement that no rule fits succeeds with an empty result, so a test has to script only
    // the answers it cares about.
    auto unmatched = c->query("exec p");
    ASSERT_TRUE(unmatched);
    EXPECT_TRUE(unmatched->eof());
    EXPECT_TRUE(c->execute("select 1").has_value()); // a result set answers a command too
}

TEST(FakeSqlServerTest, RecordsEveryStatementWithConnectionDatabaseAndThread)
{
    FakeSqlServer server;
    auto master = openConnection(server, "master");
    auto data = openConnection(server, "zIvuz_A");
    ASSERT_TRUE(master->execute("SET ARITHABORT ON"));
    // The join comes before the transaction calls, which fixes the order of the records and makes
    // the indexes below dependable.
    std::thread worker([&] { ASSERT_TRUE(data->execute("update t set a=1")); });
    worker.join();
    ASSERT_TRUE(data->beginTransaction());
    ASSERT_TRUE(data->commit());
    ASSERT_TRUE(data->rollback());

    const auto statements = server.statements();
    // One statement from master, one from the worker and three transaction marks make five;
    // opening a connection is not recorded. Connections are numbered from 1 in the order they were
    // made.
    ASSERT_EQ(statements.size(), 5u);
    EXPECT_EQ(statements[0].connection, 1);
    EXPECT_EQ(statements[0].database, "master");
    EXPECT_EQ(statements[0].thread, std::this_thread::get_id());
    EXPECT_EQ(statements[1].connection, 2);
    EXPECT_EQ(statements[1].database, "zIvuz_A");
    EXPECT_NE(statements[1].thread, std::this_thread::get_id());
    EXPECT_EQ(server.sqlTextsOf(2),
              (std::vector<std::string>{"update t set a=1", "<BEGIN>", "<COMMIT>", "<ROLLBACK>"}));
    server.clearStatements();
    EXPECT_TRUE(server.sqlTexts().empty());
}

TEST(FakeSqlServerTest, FailureKinds)
{
    FakeSqlServer server;
    server.onExact("boom", FakeAnswer::failWithoutError());
    auto c = openConnection(server);
    auto silent = c->execute("boom");
    ASSERT_FALSE(silent);
    // A failure without any error object has its own kind, so code that reads the first error must
    // check the list before it does.
    EXPECT_EQ(silent.error().kind, DbFailureKind::NoErrorObject);
    EXPECT_TRUE(silent.error().errors.empty());

    c->close();
    auto closed = c->query("select 1");
    ASSERT_FALSE(closed);
    EXPECT_EQ(closed.error().kind, DbFailureKind::DataAccess);
    EXPECT_EQ(server.sqlTexts(), (std::vector<std::string>{"boom"})); // never reached the server
}

TEST(FakeSqlServerTest, ConnectionPropertiesComeFromTheConnectionString)
{
    FakeSqlServer server;
    server.setServerVersion("10.00.2531");
    auto c = server.factory().create();
    // Inside braces a semicolon is plain text and a doubled closing brace means one brace. The
    // value {zIvuz_;x}}} therefore reads as zIvuz_;x}, with the third brace closing it.
    c->setConnectionString("Driver={FreeTDS};Server={srv\\inst};Database={zIvuz_;x}}};UID={sa}");
    // The version is known only once the connection is open; before that it is empty, even though
    // the server already has one set.
    EXPECT_EQ(c->serverVersion(), "");
    ASSERT_TRUE(c->open());
    EXPECT_EQ(c->databaseName(), "zIvuz_;x}");
    EXPECT_EQ(c->dataSource(), "srv\\inst");
    EXPECT_EQ(c->serverVersion(), "10.00.2531");
}

TEST(FakeSqlServerTest, RefusedAndFailingOpens)
{
    FakeSqlServer server;
    const std::vector<DbError> refused{{"Login failed for user 'sa'.", 18456, "42000"},
                                       {"Cannot open database", 4060, "08001"}};
    server.refuseLogin(refused);
    auto c = server.factory().create();
    auto failed = c->open();
    ASSERT_FALSE(failed);
    EXPECT_FALSE(c->connected());
    // Both errors are kept, in the order given, and can still be read from the connection after
    // the failed open.
    ASSERT_EQ(c->lastErrors().size(), 2u);
    EXPECT_EQ(c->lastErrors()[0].native, 18456);
    EXPECT_EQ(c->lastErrors()[1].native, 4060);

    // An empty list lifts the refusal. From here one open may succeed and later ones fail; the
    // refused attempt above does not use up that one.
    server.refuseLogin({});
    server.failOpensAfter(1, {{"Server gone", 10054, "08S01"}});
    EXPECT_TRUE(c->open());
    EXPECT_TRUE(c->lastErrors().empty());
    auto second = server.factory().create();
    EXPECT_FALSE(second->open());
    EXPECT_EQ(second->lastErrors()[0].native, 10054);
    // Three opens were tried on two connections and one succeeded, so these counters follow
    // different things: successful opens here, created connections below.
    EXPECT_EQ(server.opensSucceeded(), 1);
    EXPECT_EQ(server.connectionsCreated(), 2);
}

TEST(FakeSqlServerTest, CountsOverlapAndSharedConnections)
{
    FakeSqlServer server;
    auto a = openConnection(server);
    auto b = openConnection(server);
    // Each statement waits until the other has started, so they surely overlap.
    std::latch bothStarted(2);
    // Installed only after both connections are open. The hook runs in the thread of each
    // statement and holds it there until the other arrives.
    server.setStatementHook([&](const FakeSqlServer::Statement &) { bothStarted.arrive_and_wait(); });
    std::thread other([&] { ASSERT_TRUE(b->execute("x")); });
    ASSERT_TRUE(a->execute("y"));
    other.join();
    EXPECT_EQ(server.maxConcurrentStatements(), 2);
    EXPECT_EQ(server.concurrentUseViolations(), 0);

    // A latch cannot be used twice, so the second half needs a new one and a new hook; one more
    // arrival at the first latch would take its count below zero.
    std::latch sameStarted(2);
    server.setStatementHook([&](const FakeSqlServer::Statement &) { sameStarted.arrive_and_wait(); });
    // Now both threads use connection a at the same time. That is the one violation counted below,
    // whereas the overlap on two separate connections counted as none.
    std::thread intruder([&] { ASSERT_TRUE(a->execute("x")); });
    ASSERT_TRUE(a->execute("y"));
    intruder.join();
    EXPECT_EQ(server.concurrentUseViolations(), 1);
}

TEST(FakeSqlServerTest, DelayRunsOutsideTheLock)
{
    FakeSqlServer server;
    // The delay has to be longer than the time the loop below needs to notice the first statement,
    // or the two would no longer overlap.
    server.setDelay(std::chrono::milliseconds(300));
    auto a = openConnection(server);
    auto b = openConnection(server);
    std::thread first([&] { ASSERT_TRUE(a->execute("waitfor")); });
    // Once the first statement is recorded it sleeps; the server must still answer.
    for (int i = 0; i < 200 && server.statements().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // If the server slept while holding its lock, this statement would start only after the first
    // had finished, and the highest overlap would stay at 1.
    ASSERT_TRUE(b->execute("waitfor"));
    first.join();
    EXPECT_EQ(server.maxConcurrentStatements(), 2);
}

// Answers written for the wire stand-in keep their meaning in process: the first result set,
// the errors of the first failing part, a dropped connection
// that fails every later statement.
TEST(FakeSqlServerTest, AnswersWithSeveralResultsKeepTheirMeaning)
{
    FakeSqlServer server;
    // The leading part carries only a row count and a message, so query passes over it and returns
    // the first table, not the second.
    server.onExact("EXEC p", FakeAnswer::ok()
                                 .withRowCount(2)
                                 .withInfo(0, "hotovo")
                                 .then(FakeAnswer::table({"a"}, {{"first"}}))
                                 .then(FakeAnswer::table({"b"}, {{"second"}})));
    // The table ahead of the error does not save the query: it fails as a whole with 1205, and the
    // caller gets no rows.
    server.onExact("EXEC q", FakeAnswer::table({"a"}, {{"1"}})
                                 .then(FakeAnswer::error(1205, "deadlock").withSeverity(13, 51))
                                 .then(FakeAnswer::error(3621, "terminated")));
    server.onExact("EXEC r", FakeAnswer::connectionDropped());
    auto c = openConnection(server);

    auto rows = c->query("EXEC p");
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->asString(0), "first");
    auto failed = c->query("EXEC q");
    ASSERT_FALSE(failed);
    ASSERT_EQ(failed.error().errors.size(), 1u); // later parts are not reported, as by the driver
    EXPECT_EQ(failed.error().errors[0].native, 1205);
    auto dropped = c->execute("EXEC r");
    ASSERT_FALSE(dropped);
    EXPECT_EQ(dropped.error().errors.at(0).native, 20017);
    // "EXEC p" has a rule and worked earlier on this connection, so the failure comes from the
    // drop alone. It shows as 08S01, while the statement that caused the drop reported 20017.
    auto later = c->execute("EXEC p");
    ASSERT_FALSE(later);
    EXPECT_EQ(later.error().errors.at(0).sqlState, "08S01");
    EXPECT_EQ(server.sqlTexts().back(), "EXEC r") << "nothing reaches the server any more";
}

} // namespace
} // namespace zuna::test
