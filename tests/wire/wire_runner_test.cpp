// The script runner on four worker connections through the real driver to the stand-in.
#include "tests/wire/wire_fixture.h"

#include "database/connection_routines.h"
#include "database/script_runner.h"

#include <algorithm>
#include <map>

namespace zuna::test {
namespace {

using namespace std::chrono_literals;
using Kind = standin::TranscriptEntry::Kind;
using Lines = std::vector<std::string>;

class WireRunnerTest : public WireTest {
  protected:
    void SetUp() override
    {
        WireTest::SetUp();
        server.addDatabase("zIvuz_A");
        t.ctx.state.TichyRezim = true;
        auto &data = t.ctx.state.ADC_data;
        data = factory.create();
        data->setConnectionString(connectionString("sa", "Tajné;heslo", "zIvuz_A"));
        auto opened = connectWithHooks(t.ctx, *data, ConnectionRole::Data);
        ASSERT_TRUE(opened) << opened.error().message();
    }

    // n batches "EXEC krok i", each followed by GO.
    static Lines script(int n)
    {
        Lines lines;
        for (int i = 1; i <= n; ++i) {
            lines.push_back("EXEC krok " + std::to_string(i));
            lines.push_back("GO");
        }
        return lines;
    }

    std::vector<std::string> stepsReceived() const
    {
        std::vector<std::string> steps;
        for (const std::string &batch : server.batches()) {
            if (batch.starts_with("EXEC krok"))
                steps.push_back(batch);
        }
        return steps;
    }

    std::size_t logLinesWith(const std::string &part) const
    {
        const auto texts = t.runLogTexts();
        return static_cast<std::size_t>(
            std::count_if(texts.begin(), texts.end(), [&](const std::string &s) { return s.find(part) != s.npos; }));
    }
};

TEST_F(WireRunnerTest, FourWorkerConnectionsRunTheBatchesInParallel)
{
    server.rules().onRegex("^EXEC krok", FakeAnswer::ok().afterDelay(300ms));
    ASSERT_EQ(parserSQL(t.ctx, script(8), 0, true), ScriptOutcome::Done);

    auto steps = stepsReceived();
    std::sort(steps.begin(), steps.end());
    std::vector<std::string> expected;
    for (int i = 1; i <= 8; ++i)
        expected.push_back("EXEC krok " + std::to_string(i) + "\r\n"); // the runner's line ends
    EXPECT_EQ(steps, expected);
    EXPECT_EQ(server.maxConcurrentRequests(), 4);
    // Four more logins, each exactly like the data connection's.
    const auto logins = entries(Kind::Login);
    ASSERT_EQ(logins.size(), 5u);
    for (const auto &login : logins) {
        EXPECT_EQ(login.login, "sa");
        EXPECT_EQ(login.password, "Tajné;heslo");
        EXPECT_EQ(login.database, "zIvuz_A");
        EXPECT_EQ(login.app, "setupzuna");
    }
    std::map<int, int> perConnection;
    for (const auto &entry : server.transcript()) {
        if (entry.kind == Kind::Batch && entry.text.starts_with("EXEC krok"))
            ++perConnection[entry.connection];
    }
    EXPECT_EQ(perConnection.size(), 4u);
    EXPECT_EQ(perConnection.count(logins[0].connection), 0u) << "no batch on the data connection";
}

TEST_F(WireRunnerTest, AWorkerConnectionThatCannotOpenEndsTheRunBeforeAnyBatch)
{
    server.refuseLoginsAfter(2);
    EXPECT_EQ(parserSQL(t.ctx, script(4), 0, true), ScriptOutcome::ConnectionFailed);
    EXPECT_TRUE(stepsReceived().empty());
    EXPECT_GE(logLinesWith("Login failed for user 'sa'."), 1u);
}

// A lost worker connection is never used again: the loss is reported once and the run ends
// as failed.
TEST_F(WireRunnerTest, AWorkerConnectionTheServerDropsIsNotReused)
{
    server.rules().onRegex("^EXEC krok", FakeAnswer::ok().afterDelay(100ms));
    server.rules().onRegex("^EXEC krok 1\\s*$", FakeAnswer::connectionDropped());
    EXPECT_EQ(parserSQL(t.ctx, script(40), 0, true), ScriptOutcome::ConnectionFailed);
    EXPECT_LE(logLinesWith("Communication link failure"), 1u);
    EXPECT_LE(logLinesWith("Unexpected EOF from the server"), 1u);
}

// Workers make each batch's text out of the script and fill in the values; the driver
// carries it as it stands. The mark counts after the values: a password that holds it moves
// its batch to the data connection (the first the stand-in accepted).
TEST_F(WireRunnerTest, WorkersSendEachBatchOfATextFilledInAsItStands)
{
    t.ctx.state.FPassword = "Tajn\xC3\xA9'};/*$BEZVLAKNA*/";
    t.ctx.state.FJmeno = "spr\xC3\xA1vce";
    const std::string text = "EXEC krok N'%$Heslo%'\r\n\r\nGO\nEXEC krok N'\xC5\xBElu\xC5\xA5ou\xC4\x8Dk\xC3\xBD'\rSELECT 1\n"
                             "GO\r\nEXEC krok N'%$Jmeno%'\nGO\n";
    ASSERT_EQ(parserSQL(t.ctx, std::string_view(text), 0, true), ScriptOutcome::Done);

    std::map<std::string, int> connectionOf;
    for (const auto &entry : entries(Kind::Batch)) {
        if (entry.text.starts_with("EXEC krok"))
            connectionOf[entry.text] = entry.connection;
    }
    ASSERT_EQ(connectionOf.size(), 3u);
    EXPECT_EQ(connectionOf["EXEC krok N'Tajn\xC3\xA9'};/*$BEZVLAKNA*/'\r\n"], 1);
    const std::string czech = "EXEC krok N'\xC5\xBElu\xC5\xA5ou\xC4\x8Dk\xC3\xBD'\r\nSELECT 1\r\n";
    ASSERT_TRUE(connectionOf.contains(czech));
    EXPECT_GT(connectionOf[czech], 1);
    ASSERT_TRUE(connectionOf.contains("EXEC krok N'spr\xC3\xA1vce'\r\n"));
    EXPECT_GT(connectionOf["EXEC krok N'spr\xC3\xA1vce'\r\n"], 1);
}

} // namespace
} // namespace zuna::test
