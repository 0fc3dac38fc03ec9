// Errors, informational messages, row counts and several results of one batch, as the
// driver hands them to the backend.
#include "tests/wire/wire_fixture.h"

namespace zuna::test {
namespace {

// The driver reports the messages of the batch's first failing statement, in the order the
// server sent them; once the execute has failed, the driver manager answers no further results,
// so the errors of later statements of the same batch never reach the program.
TEST_F(WireTest, ErrorsOfAStatementComeInTheServersOrderWithTheirNumbers)
{
    FakeAnswer duplicate =
        FakeAnswer::error(2627, "Violation of PRIMARY KEY constraint 'PK_t'. Cannot insert duplicate key in object 'dbo.t'.")
            .withSeverity(14, 1)
            .withInfo(3621, "The statement has been terminated.");
    duplicate.errors.push_back(DbError{"Druhá chyba: žluťoučký kůň", 50000, {}});
    server.rules().onExact("INSERT INTO t VALUES (1)",
                           std::move(duplicate).then(FakeAnswer::error(245, "Conversion failed.")));
    auto c = connect();
    auto failed = c->execute("INSERT INTO t VALUES (1)");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, DbFailureKind::Driver);
    ASSERT_EQ(serverNumbers(failed.error().errors), (std::vector<long>{2627, 50000, 3621}));
    EXPECT_NE(failed.error().errors[0].message.find("Violation of PRIMARY KEY constraint 'PK_t'"), std::string::npos);
    EXPECT_EQ(failed.error().errors[0].sqlState, "23000");
    EXPECT_NE(failed.error().errors[1].message.find("Druhá chyba: žluťoučký kůň"), std::string::npos);
    EXPECT_NE(failed.error().errors[2].message.find("The statement has been terminated."), std::string::npos);
    // The rest of the answer is discarded and the connection goes on.
    auto next = c->query("SELECT 1");
    EXPECT_TRUE(next) << next.error().message();
}

TEST_F(WireTest, InformationalMessagesRowCountsAndLaterResultsDoNotHideTheFirstResultSet)
{
    server.rules().onExact("EXEC p",
                           FakeAnswer::ok()
                               .withRowCount(3)
                               .withInfo(0, "Hotovo 3 řádky")
                               .then(FakeAnswer::table(std::vector<std::string>{"a"}, {{"první"}}))
                               .then(FakeAnswer::table(std::vector<std::string>{"b"}, {{"druhá"}, {"třetí"}})));
    auto c = connect();
    auto rows = c->query("EXEC p");
    ASSERT_TRUE(rows) << rows.error().message();
    ASSERT_EQ(rows->rowCount(), 1);
    EXPECT_EQ(rows->columns()[0].name, "a");
    EXPECT_EQ(rows->asString(0), "první");
}

TEST_F(WireTest, AnErrorAfterAResultSetFailsTheBatch)
{
    server.rules().onExact("EXEC p", FakeAnswer::table(std::vector<std::string>{"a"}, {{"1"}})
                                         .then(FakeAnswer::error(1205, "Transaction (Process ID 52) was deadlocked on "
                                                                       "lock resources with another process and has "
                                                                       "been chosen as the deadlock victim. Rerun the "
                                                                       "transaction.")
                                                   .withSeverity(13, 51)));
    auto c = connect();
    auto failed = c->query("EXEC p");
    ASSERT_FALSE(failed);
    EXPECT_EQ(serverNumbers(failed.error().errors), (std::vector<long>{1205}));
}

} // namespace
} // namespace zuna::test
