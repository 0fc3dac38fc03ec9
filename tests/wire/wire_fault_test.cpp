// Injected faults at the k-th request through the real driver: an error, a fatal error that
// ends the connection, and no answer until the query timeout; and the added round trip.
#include "tests/wire/wire_fixture.h"

#include <algorithm>

namespace zuna::test {
namespace {

using namespace std::chrono_literals;
using Kind = standin::TranscriptEntry::Kind;
using standin::Fault;

bool hasState(const DbFailure &failure, const std::string &state)
{
    return std::any_of(failure.errors.begin(), failure.errors.end(),
                       [&](const DbError &e) { return e.sqlState == state; });
}

class WireFaultTest : public WireTest {
  protected:
    // The entries of one connection, in order.
    std::vector<standin::TranscriptEntry> of(int connection) const
    {
        std::vector<standin::TranscriptEntry> found;
        for (const auto &entry : server.transcript()) {
            if (entry.connection == connection)
                found.push_back(entry);
        }
        return found;
    }
    // The requests that got a fault, as "request:fault".
    std::vector<std::string> faulted() const
    {
        std::vector<std::string> found;
        for (const auto &entry : server.transcript()) {
            if (!entry.fault.empty())
                found.push_back(std::to_string(entry.request) + ":" + entry.fault);
        }
        return found;
    }
};

TEST(FaultOption, ReadsKindRequestAndConnection)
{
    struct Case {
        const char *text;
        bool valid;
        Fault::Kind kind;
        int request;
        int connection;
    };
    const Case cases[] = {
        {"error:3", true, Fault::Kind::Error, 3, 0},
        {"fatal:12@2", true, Fault::Kind::Fatal, 12, 2},
        {"timeout:1", true, Fault::Kind::Timeout, 1, 0},
        {"drop:1", false, {}, 0, 0},
        {"error:0", false, {}, 0, 0},
        {"error:", false, {}, 0, 0},
        {"error:3@", false, {}, 0, 0},
        {"error:3x", false, {}, 0, 0},
        {"error", false, {}, 0, 0},
    };
    for (const Case &c : cases) {
        const auto fault = standin::parseFault(c.text);
        ASSERT_EQ(fault.has_value(), c.valid) << c.text;
        if (!fault)
            continue;
        EXPECT_EQ(fault->kind, c.kind) << c.text;
        EXPECT_EQ(fault->request, c.request) << c.text;
        EXPECT_EQ(fault->connection, c.connection) << c.text;
    }
}

// Counted over the whole run: the logins' own SET ARITHABORT ON are requests 1 and 2.
TEST_F(WireFaultTest, ErrorAtTheKthRequestOfTheRunLeavesTheConnectionUsable)
{
    server.addFault({Fault::Kind::Error, 3, 0});
    auto first = connect();
    auto second = connect();
    auto failed = second->execute("UPDATE T SET A = 1");
    ASSERT_FALSE(failed);
    EXPECT_EQ(serverNumbers(failed.error().errors), std::vector<long>{1222});
    EXPECT_TRUE(second->execute("UPDATE T SET A = 2"));
    EXPECT_TRUE(first->execute("UPDATE T SET A = 3"));
    EXPECT_EQ(faulted(), std::vector<std::string>{"3:error"});
    EXPECT_EQ(of(2).at(2).text, "UPDATE T SET A = 1");
    EXPECT_EQ(of(2).at(2).fault, "error");
}

// Counted on one connection: the other connection's requests do not move the count.
TEST_F(WireFaultTest, ErrorAtTheKthRequestOfOneConnection)
{
    server.addFault({Fault::Kind::Error, 2, 2});
    auto first = connect();
    EXPECT_TRUE(first->execute("SELECT 1"));
    EXPECT_TRUE(first->execute("SELECT 2"));
    auto second = connect();
    auto failed = second->execute("SELECT 3");
    ASSERT_FALSE(failed);
    EXPECT_EQ(serverNumbers(failed.error().errors), std::vector<long>{1222});
    EXPECT_EQ(faulted(), std::vector<std::string>{"5:error"});
}

// The fatal error reaches the client, then the server closes: the next request fails as a
// lost connection, and the transcript shows nothing more on that connection.
TEST_F(WireFaultTest, FatalErrorDropsTheConnectionAndNothingMoreArrivesOnIt)
{
    server.addFault({Fault::Kind::Fatal, 2, 1});
    auto c = connect();
    auto fatal = c->execute("EXEC krok2");
    ASSERT_FALSE(fatal);
    EXPECT_EQ(serverNumbers(fatal.error().errors).at(0), 3624);
    auto after = c->execute("EXEC krok3");
    ASSERT_FALSE(after);
    EXPECT_TRUE(after.error().connectionLost) << after.error().message();
    const auto entries = of(1);
    ASSERT_EQ(entries.size(), 4u); // login, SET ARITHABORT ON, the faulted request, the end
    EXPECT_EQ(entries[2].text, "EXEC krok2");
    EXPECT_EQ(entries[2].fault, "fatal");
    EXPECT_EQ(entries[3].kind, Kind::Disconnect);
    EXPECT_EQ(entries[3].text, "fatal error");
    EXPECT_FALSE(server.connectionOpen(1));
}

// No answer: the driver's query timeout fires (HYT00), it cancels, the stand-in acknowledges
// as the server does, and the connection serves the next request.
TEST_F(WireFaultTest, NoAnswerUntilTheQueryTimeoutThenTheConnectionServesOn)
{
    t.setIni("[SQL]\r\nCommandTimeout=1\r\n");
    server.addFault({Fault::Kind::Timeout, 2, 0});
    auto c = connect();
    auto timedOut = c->query("SELECT A FROM T");
    ASSERT_FALSE(timedOut);
    EXPECT_TRUE(hasState(timedOut.error(), "HYT00")) << timedOut.error().message();
    const auto cancels = entries(Kind::Attention);
    ASSERT_EQ(cancels.size(), 1u);
    EXPECT_EQ(cancels[0].request, 2);
    server.rules().onExact("SELECT 2", FakeAnswer::table(std::vector<std::string>{"x"}, {{"2"}}));
    auto next = c->query("SELECT 2");
    ASSERT_TRUE(next) << next.error().message();
    EXPECT_EQ(next->asString(0), "2");
    EXPECT_EQ(faulted(), std::vector<std::string>{"2:timeout"});
}

// A fault on a transaction request: the commit fails and the connection stays usable.
TEST_F(WireFaultTest, ErrorOnATransactionRequest)
{
    auto c = connect();
    ASSERT_TRUE(c->beginTransaction());
    ASSERT_TRUE(c->execute("UPDATE T SET A = 1"));
    server.addFault({Fault::Kind::Error, 4, 0}); // SET ARITHABORT ON, begin, the update, the commit
    EXPECT_FALSE(c->commit());
    EXPECT_EQ(entries(Kind::Commit).at(0).fault, "error");
    EXPECT_TRUE(c->execute("SELECT 1"));
}

// Every request waits the round trip before its answer (a lower bound only).
TEST_F(WireFaultTest, RoundTripDelaysEveryRequest)
{
    auto c = connect();
    server.setRoundTrip(40ms);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(c->execute("SELECT 1"));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 120ms);
}

} // namespace
} // namespace zuna::test
