// Login, batches, result sets and errors through the real driver, as SQL Server sends them.
#include "tests/wire/wire_fixture.h"

namespace zuna::test {
namespace {

using Kind = standin::TranscriptEntry::Kind;

// Rules match the whole batch text, so each query must be written exactly as in its rule.
TEST_F(WireTest, LoginBatchResultAndError)
{
    server.rules().onExact("SELECT a, b FROM t", FakeAnswer::table(std::vector<std::string>{"a", "b"}, {{"x", std::nullopt}, {"Žluťoučký", "2"}}));
    server.rules().onExact("SELECT * FROM nic", FakeAnswer::error(208, "Invalid object name 'nic'."));
    auto c = connect();
    ASSERT_TRUE(c->connected());
    EXPECT_EQ(c->serverVersion(), "15.00.2000");
    auto rows = c->query("SELECT a, b FROM t");
    ASSERT_TRUE(rows) << rows.error().message();
    ASSERT_EQ(rows->rowCount(), 2);
    EXPECT_EQ(rows->columns()[0].name, "a");
    EXPECT_EQ(rows->rows()[0][0], "x");
    // A NULL cell must arrive as an empty optional, not as an empty string.
    EXPECT_EQ(rows->rows()[0][1], std::nullopt);
    EXPECT_EQ(rows->rows()[1][0], "Žluťoučký");
    auto failed = c->query("SELECT * FROM nic");
    ASSERT_FALSE(failed);
    // Stops the test here if the list is empty, before its first element is read below.
    ASSERT_FALSE(failed.error().errors.empty());
    EXPECT_EQ(failed.error().errors[0].native, 208);
    EXPECT_NE(failed.error().errors[0].message.find("Invalid object name 'nic'."), std::string::npos);

    const auto logins = entries(Kind::Login);
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].login, "sa");
    EXPECT_EQ(logins[0].password, "heslo");
    EXPECT_EQ(logins[0].app, "setupzuna");
    EXPECT_EQ(logins[0].database, "master");
    // SET ARITHABORT ON is sent by the connection, not by this test. The whole list is compared,
    // so one more batch sent on connecting, or a changed order, fails here.
    EXPECT_EQ(server.batches(), (std::vector<std::string>{"SET ARITHABORT ON", "SELECT a, b FROM t", "SELECT * FROM nic"}));
}

} // namespace
} // namespace zuna::test
