// The ODBC backend against the real driver stack, without a server.
#include "database/odbc/odbc_connection.h"

#include "database/connection_routines.h"
#include "database/odbc/odbc_text.h"
#include "tests/support/local_servers.h"
#include "tests/support/test_context.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace zuna {
namespace {

bool hasState(const std::vector<DbError> &errors, const std::string &state)
{
    return std::any_of(errors.begin(), errors.end(), [&](const DbError &e) { return e.sqlState == state; });
}

// Searches for part of a message, because drivers put their own prefixes around the text; an empty
// list gives false.
bool mentions(const std::vector<DbError> &errors, const std::string &text)
{
    return std::any_of(errors.begin(), errors.end(),
                       [&](const DbError &e) { return e.message.find(text) != std::string::npos; });
}

TEST(OdbcConnectionTest, FreeTdsDriverIsRegistered)
{
    EXPECT_EQ(isOdbcDriverRegistered("FreeTDS"), true);
    EXPECT_EQ(isOdbcDriverRegistered("freetds"), true);
    EXPECT_EQ(isOdbcDriverRegistered("No Such Driver 99"), false);
}

// Opens against a local port on which nothing listens, so the real driver runs and fails without a
// server.
class OdbcServerlessTest : public testing::Test {
  protected:
    std::string connectionString(const std::string &password)
    {
        // Selects the SQL Server login, so that the password really becomes part of the string. If
        // SestavCS refuses the password, the result is empty.
        t.ctx.state.FInstal_user = kSqlServerLogin;
        return SestavCS(t.ctx, "127.0.0.1," + std::to_string(test::closedPort()), "sa", password, "master");
    }

    test::TestContext t;
    OdbcConnectionFactory factory;
};

TEST_F(OdbcServerlessTest, ClosedPortFailsWithTheDriversDiagnostics)
{
    auto connection = factory.create();
    connection->setConnectionString(connectionString("x"));
    auto opened = connection->open();
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().kind, DbFailureKind::Driver);
    ASSERT_FALSE(opened.error().errors.empty());
    EXPECT_TRUE(hasState(opened.error().errors, "08001")) << opened.error().message();
    // The failure is available twice, as the returned error and through lastErrors(); both must
    // hold the same diagnostics.
    EXPECT_EQ(connection->lastErrors().size(), opened.error().errors.size());
    EXPECT_EQ(connection->lastErrors()[0].message, opened.error().errors[0].message);
    EXPECT_FALSE(connection->connected());
    EXPECT_EQ(connection->serverVersion(), "");
}

// unixODBC and FreeTDS both honour the brace quoting: the password cannot name a driver.
// The attempt runs on a thread of its own that owns everything it uses, so that a driver
// that never gives up fails the test instead of hanging it.
TEST(OdbcLoginTimeoutTest, SilentServerFailsWithinTheLoginTimeout)
{
    // A server that accepts the connection and then says nothing.
    const test::SilentListener server;
    // Port 0 would mean that the listener did not start, and the open would then fail for another
    // reason than silence.
    ASSERT_NE(server.port(), 0);
    test::TestContext t;
    // The factory is declared before the connection, whose initializer calls it.
    struct Attempt {
        OdbcConnectionFactory factory{1};
        std::unique_ptr<DbConnection> connection = factory.create();
        std::promise<std::expected<void, DbFailure>> result;
    };
    // Shared between the test and the thread: if the wait below gives up and the test returns, the
    // thread's copy keeps the connection and the promise alive.
    auto attempt = std::make_shared<Attempt>();
    attempt->connection->setConnectionString(
        SestavCS(t.ctx, "127.0.0.1," + std::to_string(server.port()), "sa", "x", "master"));
    // The future is taken before the thread starts, so the test itself touches the attempt no more
    // once the open is running.
    auto opened = attempt->result.get_future();
    // Detached, since joining a thread stuck in the driver would hang the test just as the open
    // does.
    std::thread([attempt] { attempt->result.set_value(attempt->connection->open()); }).detach();

    // Ends the test when nothing arrives in 20 seconds. A future obtained from a promise does not
    // block when it is destroyed, so leaving here is immediate.
    ASSERT_EQ(opened.wait_for(std::chrono::seconds(20)), std::future_status::ready)
        << "the open ignores its login timeout";
    const auto failure = opened.get();
    ASSERT_FALSE(failure);
    // HYT00 is the ODBC state for an expired timeout, which tells this failure from a refused
    // connection.
    EXPECT_TRUE(hasState(failure.error().errors, "HYT00")) << failure.error().message();
}

TEST_F(OdbcServerlessTest, PasswordCannotReplaceTheDriver)
{
    // Values that FreeTDS or the driver manager would read as further keys are never sent.
    EXPECT_EQ(connectionString("x};Driver={No Such Driver 99};PWD={y"), "");
    // Refused even without a semicolon, because the brace is followed by text that reads as a key
    // and '='.
    EXPECT_EQ(connectionString("x}Driver={No Such Driver 99}"), "");
    auto connection = factory.create();
    // Here the brace is followed by another brace and no '=' comes after, so the value is accepted
    // and the string is really opened.
    connection->setConnectionString(connectionString("x}{Driver"));
    auto opened = connection->open();
    ASSERT_FALSE(opened);
    EXPECT_FALSE(mentions(opened.error().errors, "No Such Driver")) << opened.error().message();
    // State 08001 shows that the FreeTDS driver was loaded and tried the closed port, so the
    // password did not change the driver.
    EXPECT_TRUE(hasState(opened.error().errors, "08001")) << opened.error().message();
}

TEST_F(OdbcServerlessTest, UnknownDriverIsReportedByTheDriverManager)
{
    auto connection = factory.create();
    // Written by hand instead of through SestavCS, so that the unknown name reaches the driver
    // manager.
    connection->setConnectionString("Driver={No Such Driver 99};Server={127.0.0.1}");
    auto opened = connection->open();
    ASSERT_FALSE(opened);
    EXPECT_TRUE(mentions(opened.error().errors, "No Such Driver 99")) << opened.error().message();
}

TEST_F(OdbcServerlessTest, StatementsNeedAnOpenConnection)
{
    auto connection = factory.create();
    // The braced list holds its own failure objects, so they stay valid in the loop after the
    // temporary results are gone.
    for (const auto &failure : {connection->execute("select 1").error(), connection->query("select 1").error(),
                                connection->beginTransaction().error(), connection->commit().error()}) {
        EXPECT_EQ(failure.kind, DbFailureKind::DataAccess);
        EXPECT_FALSE(failure.errors.empty());
    }
}

TEST_F(OdbcServerlessTest, ConnectionsOutliveTheirFactory)
{
    std::unique_ptr<DbConnection> connection;
    {
        // The factory ends with this block, before the string is set and the connection opened, so
        // the connection must not lean on it.
        OdbcConnectionFactory shortLived;
        connection = shortLived.create();
    }
    connection->setConnectionString(connectionString("x"));
    // The open fails because of the closed port; what counts is that it still reaches the driver
    // and collects errors.
    EXPECT_FALSE(connection->open());
    EXPECT_FALSE(connection->lastErrors().empty());
}

struct VersionCase {
    const char *reported;
    const char *text;
};

class ServerVersionTextTest : public testing::TestWithParam<VersionCase> {};

TEST_P(ServerVersionTextTest, TwoTwoAndFourDigits)
{
    EXPECT_EQ(serverVersionText(GetParam().reported), GetParam().text);
}

// Short parts are padded, so "9.0.5000" becomes "09.00.5000". Whatever follows the third number is
// cut: "14.00.3456.2" loses ".2". Text without three numbers, such as "15.00", comes back
// unchanged.
const VersionCase kVersionCases[] = {
    {"15.00.2000", "15.00.2000"},
    {"9.0.5000", "09.00.5000"},
    {"10.50.1600", "10.50.1600"},
    {"16.00.1000 Microsoft SQL Server 2022", "16.00.1000"},
    {"14.00.3456.2", "14.00.3456"},
    {"Microsoft SQL Server", "Microsoft SQL Server"},
    {"15.00", "15.00"},
    {"", ""},
};
INSTANTIATE_TEST_SUITE_P(Versions, ServerVersionTextTest, testing::ValuesIn(kVersionCases));

// The third member is separate because malformed UTF-8 does not survive the round trip: it reads
// back as the replacement character.
struct TextCase {
    const char *utf8;
    std::u16string utf16;
    const char *back; // what the UTF-16 reads back as
};

class OdbcTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(OdbcTextTest, ConvertsBothWays)
{
    const TextCase &c = GetParam();
    EXPECT_EQ(utf8ToUtf16(c.utf8), c.utf16);
    EXPECT_EQ(utf16ToUtf8(c.utf16), c.back);
}

// The four-byte character needs a surrogate pair in UTF-16. "\xC3" is a lead byte with nothing
// behind it and becomes one U+FFFD. The literal "a\xFF" is split before "b" because the hex escape
// would otherwise take the b as a further digit.
const TextCase kTextCases[] = {
    {"", u"", ""},
    {"select 1", u"select 1", "select 1"},
    {"Čas příkazu ž", u"Čas příkazu ž", "Čas příkazu ž"},
    {"\xF0\x9F\x98\x80", u"\U0001F600", "\xF0\x9F\x98\x80"},
    {"a\xFF"
     "b",
     u"a\uFFFDb",
     "a\xEF\xBF\xBD"
     "b"},
    {"\xC3", u"\uFFFD", "\xEF\xBF\xBD"},
};
INSTANTIATE_TEST_SUITE_P(Texts, OdbcTextTest, testing::ValuesIn(kTextCases));

TEST(OdbcTextTest, UnpairedSurrogateReadsAsReplacement)
{
    EXPECT_EQ(utf16ToUtf8(std::u16string(1, char16_t(0xD800)) + u"x"), "\xEF\xBF\xBDx");
}

} // namespace
} // namespace zuna
