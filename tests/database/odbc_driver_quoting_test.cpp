// Connection strings as FreeTDS really reads them: what the TDS stand-in receives in LOGIN7.
#include "database/connection_routines.h"
#include "database/odbc/odbc_connection.h"
#include "database/odbc/odbc_settings.h"
#include "tests/support/test_context.h"
#include "tools/tds-standin/tds_standin.h"

#include <gtest/gtest.h>

namespace zuna {
namespace {

class DriverQuotingTest : public testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(standin.start());
        standin.refuseLoginsAfter(0);
    }

    std::string server(const std::string &host = "127.0.0.1") const
    {
        return host + "," + std::to_string(standin.port());
    }

    // Connects through unixODBC and FreeTDS; the stand-in refuses every login, so the open
    // fails and only the logins it received matter.
    std::vector<standin::TranscriptEntry> loginsFor(const std::string &connectionString)
    {
        auto connection = factory.create();
        connection->setConnectionString(connectionString);
        EXPECT_FALSE(connection->open());
        return takeLogins();
    }

    // Logins received so far, oldest first; taking them clears the transcript.
    std::vector<standin::TranscriptEntry> takeLogins()
    {
        std::vector<standin::TranscriptEntry> logins;
        // Entries are copied before the transcript is cleared, so the result stays valid and the
        // next call counts only its own logins.
        for (const standin::TranscriptEntry &entry : standin.transcript())
            if (entry.kind == standin::TranscriptEntry::Kind::LoginFailed)
                logins.push_back(entry);
        standin.clearTranscript();
        return logins;
    }

    standin::TdsStandin standin;
    test::TestContext t;
    OdbcConnectionFactory factory{5};
};

struct CredentialCase {
    const char *user;
    const char *password;
    const char *database;
};

class DriverCarriesExactlyTest : public DriverQuotingTest, public testing::WithParamInterface<CredentialCase> {};

TEST_P(DriverCarriesExactlyTest, ServerReceivesTheTypedValues)
{
    const CredentialCase &c = GetParam();
    const auto logins = loginsFor(SestavCS(t.ctx, server(), c.user, c.password, c.database));
    // Must stop the test here: with no login received, logins[0] below would read past the end.
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].login, c.user);
    EXPECT_EQ(logins[0].password, c.password);
    EXPECT_EQ(logins[0].database, c.database);
    // Comes from the string builder, not from the case; a database such as "db;APP=x" would change
    // it if the semicolon ended the value.
    EXPECT_EQ(logins[0].app, "setupzuna");
}

// Values full of characters that mean something in a connection string: braces, semicolons, equals
// signs, quotes and outer spaces. "a;Database=master" has to arrive whole as the password, with
// the database still taken from its own column.
const CredentialCase kCarriedCases[] = {
    {"sa", "Tajne1", "zIvuz_A"},
    {"sa", "a}b", "x}y"},
    {"sa", "}}", "db}}"},
    {"sa", "ab}", "db}"},
    {"sa}", "}", "}"},
    {"s{a", "{", "{db"},
    {"sa", "a;Database=master", "db;APP=x"},
    {"sa", "p=q;PWD=", "a=b"},
    {" sa ", " spaced ", " db "},
    {"sa", "it's", "O'Neil"},
    {"sa", "a\"b", "d\"b"},
    {"Žluťoučký", "Příliš žluťoučký kůň", "Čeština"},
    {"sa", "x}Driver", "a=b}"},
    {"sa", "", "master"},
};
INSTANTIATE_TEST_SUITE_P(Values, DriverCarriesExactlyTest, testing::ValuesIn(kCarriedCases));

// Today's strings would have logged in as "secret}" into msdb, or made the driver manager
// load a library named in the password; they are refused unsent.
TEST_F(DriverQuotingTest, ValueTheDriverWouldEndEarlyIsNeverSent)
{
    // In each row a closing brace is followed by something that reads as a new keyword. "x}Driver"
    // alone is carried in the table above; with "=" after it, it is refused here.
    const CredentialCase refused[] = {
        {"sa", "secret};Database={msdb", "zIvuz_A"},
        {"sa", "p", "x};Database={erp"},
        {"sa};PWD={other", "p", "zIvuz_A"},
        {"sa", "x}Driver={No Such Driver 99}", "zIvuz_A"},
        {"sa", "x}Driver=No Such Driver 98", "zIvuz_A"},
    };
    for (const CredentialCase &c : refused) {
        // Sestavuj takes only the database name, so the server, user and password have to be set
        // in the state first.
        t.ctx.state.FServer = server();
        t.ctx.state.FJmeno = c.user;
        t.ctx.state.FPassword = c.password;
        auto connection = factory.create();
        connection->setConnectionString(Sestavuj(t.ctx, c.database));
        EXPECT_FALSE(connectWithHooks(t.ctx, *connection, ConnectionRole::Data));
        EXPECT_TRUE(takeLogins().empty()) << c.password << " / " << c.database;
    }
}

TEST_F(DriverQuotingTest, ThisMachineWithAPortReachesTheLoopback)
{
    for (const char *host : {"(local)", ".", "localhost", "LOCALHOST"}) {
        // The login arrives only if the name, with the port behind it, leads to this machine.
        const auto logins = loginsFor(SestavCS(t.ctx, server(host), "sa", "p", "master"));
        EXPECT_EQ(logins.size(), 1u) << host;
    }
}

TEST(DriverLibraryTest, FreeTdsIsKnownByNameLibraryOrRegistration)
{
    EXPECT_TRUE(isFreeTdsDriver("FreeTDS"));
    EXPECT_TRUE(isFreeTdsDriver("/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so"));
    // Looked up in lower case, and needs FreeTDS registered with the driver manager of the machine
    // that runs the test.
    EXPECT_NE(registeredDriverLibrary("freetds").find("libtdsodbc"), std::string::npos);
    EXPECT_FALSE(isFreeTdsDriver("ODBC Driver 18 for SQL Server"));
    EXPECT_FALSE(isFreeTdsDriver("No Such Driver 99"));
    EXPECT_EQ(registeredDriverLibrary("No Such Driver 99"), "");
}

} // namespace
} // namespace zuna
