// A command timeout and a connection the server drops, through the real driver.
#include "tests/wire/wire_fixture.h"

#include <algorithm>

namespace zuna::test {
namespace {

using namespace std::chrono_literals;
using Kind = standin::TranscriptEntry::Kind;

bool hasState(const DbFailure &failure, const std::string &state)
{
    return std::any_of(failure.errors.begin(), failure.errors.end(),
                       [&](const DbError &e) { return e.sqlState == state; });
}

// The timeout comes from the settings as the program sets it; the driver cancels the
// statement, the server acknowledges, and the connection serves the next statement.
TEST_F(WireTest, CommandTimeoutCancelsTheStatementAndLeavesTheConnectionUsable)
{
    t.setIni("[SQL]\r\nCommandTimeout=1\r\n");
    server.rules().onExact("EXEC dlouha_procedura", FakeAnswer::ok().afterDelay(60s));
    server.rules().onExact("SELECT 2", FakeAnswer::table(std::vector<std::string>{"x"}, {{"2"}}));
    auto c = connect();
    ASSERT_EQ(c->commandTimeout(), 1);
    auto timedOut = c->execute("EXEC dlouha_procedura");
    ASSERT_FALSE(timedOut);
    EXPECT_TRUE(hasState(timedOut.error(), "HYT00")) << timedOut.error().message();
    EXPECT_EQ(entries(Kind::Attention).size(), 1u);
    auto next = c->query("SELECT 2");
    ASSERT_TRUE(next) << next.error().message();
    EXPECT_EQ(next->asString(0), "2");
    EXPECT_TRUE(c->connected());
}

// FreeTDS reports the loss itself as its own message 20017 with SQLSTATE 01000, not as
// 08S01: a check for lost connections must know both. Later statements fail with 08S01.
TEST_F(WireTest, ConnectionDroppedMidScriptFailsAndStaysFailed)
{
    server.rules().onExact("EXEC krok2", FakeAnswer::connectionDropped());
    auto c = connect();
    ASSERT_TRUE(c->execute("EXEC krok1"));
    auto dropped = c->execute("EXEC krok2");
    ASSERT_FALSE(dropped);
    ASSERT_EQ(dropped.error().errors.size(), 1u);
    EXPECT_EQ(dropped.error().errors[0].native, 20017);
    EXPECT_EQ(dropped.error().errors[0].sqlState, "01000");
    EXPECT_NE(dropped.error().message().find("Unexpected EOF from the server"), std::string::npos);
    auto after = c->execute("EXEC krok3");
    ASSERT_FALSE(after);
    EXPECT_TRUE(hasState(after.error(), "08S01")) << after.error().message();
    EXPECT_EQ(server.batches(), (std::vector<std::string>{"SET ARITHABORT ON", "EXEC krok1", "EXEC krok2"}));
}

TEST_F(WireTest, FatalErrorEndsTheConnection)
{
    server.rules().onExact("EXEC krok2", FakeAnswer::error(3624, "A system assertion check has failed.").withSeverity(20));
    auto c = connect();
    auto fatal = c->execute("EXEC krok2");
    ASSERT_FALSE(fatal);
    EXPECT_EQ(fatal.error().errors.at(0).native, 3624);
    EXPECT_FALSE(c->execute("EXEC krok3"));
    EXPECT_EQ(server.batches().back(), "EXEC krok2");
}

} // namespace
} // namespace zuna::test
