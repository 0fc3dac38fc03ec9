// Logins through the connection routines and the real driver: refusals as SQL Server sends
// them, and hostile passwords and database names arriving exactly as typed.
#include "tests/wire/wire_fixture.h"

#include "database/connection_routines.h"

namespace zuna::test {
namespace {

using Kind = standin::TranscriptEntry::Kind;

class WireLoginTest : public WireTest {
  protected:
    // Unlike connect(), this hands a refusal back to the test instead of failing it, and it opens
    // in the Master role. Each call replaces the previous connection.
    std::expected<void, DbFailure> open(const std::string &user, const std::string &password,
                                        const std::string &database)
    {
        m_connection = factory.create();
        m_connection->setConnectionString(connectionString(user, password, database));
        return connectWithHooks(t.ctx, *m_connection, ConnectionRole::Master);
    }

    // Kept after open() returns, so a test can ask a refused connection for its last errors and
    // state.
    std::unique_ptr<DbConnection> m_connection;
};

TEST_F(WireLoginTest, WrongPasswordIsRefusedWith18456)
{
    server.addLogin("sa", "Správné heslo");
    auto opened = open("sa", "špatné", "master");
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().kind, DbFailureKind::Driver);
    EXPECT_EQ(serverNumbers(opened.error().errors), (std::vector<long>{18456}));
    EXPECT_NE(opened.error().message().find("Login failed for user 'sa'."), std::string::npos);
    // The connection must keep the same errors it returned, for callers that ask only afterwards.
    EXPECT_EQ(serverNumbers(m_connection->lastErrors()), (std::vector<long>{18456}));
    EXPECT_FALSE(m_connection->connected());
    EXPECT_TRUE(open("sa", "Správné heslo", "master")) << "the right password signs in";
}

// The server sends 4060 and then 18456; the driver ranks the login failure first.
TEST_F(WireLoginTest, UnknownDatabaseIsRefusedWith4060And18456)
{
    auto opened = open("sa", "x", "NeniTu");
    ASSERT_FALSE(opened);
    EXPECT_EQ(serverNumbers(opened.error().errors), (std::vector<long>{18456, 4060}));
    EXPECT_NE(opened.error().message().find("Cannot open database \"NeniTu\" requested by the login."),
              std::string::npos);
    const auto refused = entries(Kind::LoginFailed);
    ASSERT_EQ(refused.size(), 1u);
    // The transcript lists the numbers in the order sent, the reverse of the order the driver
    // reports above.
    EXPECT_EQ(refused[0].text, "4060 18456");
}

TEST_F(WireLoginTest, MasterLoginFillsTheServersVersion)
{
    // Set before the login, because the version is read while connecting. The minor number is
    // written with two digits, so 16, 0, 1000 becomes 16.00.1000, and FVerze takes the major
    // number alone.
    server.setServerVersion(16, 0, 1000);
    ASSERT_TRUE(open("sa", "x", "master"));
    EXPECT_EQ(t.ctx.state.serverVersionText, "16.00.1000");
    EXPECT_EQ(t.ctx.state.FVerze, 16);
}

// Values a user may type that mean something in a connection string.
const std::vector<std::string> &hostileValues()
{
    // A value in braces ends at the first closing brace that is not doubled. Put in braces
    // unchanged, secret};Database={msdb would become PWD={secret};Database={msdb}, a short
    // password and a different database. The last four values try such additions, with and without
    // a brace.
    static const std::vector<std::string> values{
        "a;b",
        "a{b",
        "a}b",
        "a=b",
        "  blanks at both ends  ",
        "O'Brien",
        "Příliš žluťoučký kůň úpěl",
        "}",
        "{braced}",
        "a}}b",
        "secret};Database={msdb",
        "x};APP={evil",
        "x;Database=msdb",
        "x}; UID={hacker",
    };
    return values;
}

// Either the login carries exactly the typed password, or the program refuses it before
// connecting; an injected key never takes effect.
TEST_F(WireLoginTest, HostilePasswordsArriveExactlyAsTyped)
{
    for (const std::string &password : hostileValues()) {
        SCOPED_TRACE("password [" + password + "]");
        // Cleared for each value, so the entries counted below belong to this attempt alone.
        server.clearTranscript();
        auto opened = open("sa", password, "master");
        const auto logins = entries(Kind::Login);
        if (!opened) {
            // A refusal counts only if nothing was sent; a login that arrived altered and then
            // failed must not pass as one.
            EXPECT_TRUE(logins.empty()) << "refused, but a login reached the server";
            continue;
        }
        ASSERT_EQ(logins.size(), 1u);
        EXPECT_EQ(logins[0].password, password);
        EXPECT_EQ(logins[0].login, "sa");
        // The unchanged database and program name show that the Database= and APP= parts within
        // some passwords were not taken as keys of their own.
        EXPECT_EQ(logins[0].database, "master");
        EXPECT_EQ(logins[0].app, "setupzuna");
    }
}

TEST_F(WireLoginTest, HostileDatabaseNamesArriveExactlyAsTyped)
{
    // Every name must exist first. Otherwise the server would refuse it as unknown, the loop would
    // take the refused branch, and the name that arrived would never be compared.
    for (const std::string &database : hostileValues())
        server.addDatabase(database);
    for (const std::string &database : hostileValues()) {
        SCOPED_TRACE("database [" + database + "]");
        server.clearTranscript();
        auto opened = open("sa", "x", database);
        const auto logins = entries(Kind::Login);
        if (!opened) {
            EXPECT_TRUE(logins.empty()) << "refused, but a login reached the server: " << opened.error().message();
            continue;
        }
        ASSERT_EQ(logins.size(), 1u);
        EXPECT_EQ(logins[0].database, database);
        EXPECT_EQ(logins[0].password, "x");
        EXPECT_EQ(logins[0].app, "setupzuna");
        // The server's record and the program's own idea of its database must agree, since later
        // statements rely on the latter.
        EXPECT_EQ(m_connection->databaseName(), database) << "the program believes it is elsewhere";
    }
}

TEST_F(WireLoginTest, HostileUserNamesArriveExactlyAsTyped)
{
    for (const std::string &user : hostileValues()) {
        SCOPED_TRACE("user [" + user + "]");
        server.clearTranscript();
        auto opened = open(user, "x", "master");
        const auto logins = entries(Kind::Login);
        if (!opened) {
            EXPECT_TRUE(logins.empty()) << "refused, but a login reached the server";
            continue;
        }
        ASSERT_EQ(logins.size(), 1u);
        // No login is registered, so the user name itself is no reason for the server to refuse.
        // For x}; UID={hacker the whole text must arrive as the name, not hacker alone.
        EXPECT_EQ(logins[0].login, user);
        EXPECT_EQ(logins[0].database, "master");
    }
}

} // namespace
} // namespace zuna::test
