// Connection strings, the command-timeout rule and the hooks around each connect.
#include "database/connection_routines.h"

#include "tests/support/fake_sql_server.h"
#include "tests/support/test_context.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zuna {
namespace {

using test::FakeSqlServer;
using test::TestContext;

// Gives each test a new state with one SQL Server login. The members are built before the
// constructor body runs, so st already refers to the live state when the credentials are written.
class ConnectionRoutinesTest : public testing::Test {
  protected:
    ConnectionRoutinesTest()
    {
        st.FServer = "srv\\inst";
        st.FJmeno = "sa";
        st.FPassword = "Tajne1";
    }

    // Replaces the whole local settings file, so call it before the SestavCS call that is to see
    // the driver and options.
    void localIni(const std::string &content) { test::writeFile(st.localSettingsPath, content); }

    // Must stay above t, which takes the address of this server's factory; t is then also
    // destroyed first.
    FakeSqlServer server;
    TestContext t{&server.factory()};
    SetupState &st = t.ctx.state;
};

TEST_F(ConnectionRoutinesTest, SqlServerLoginString)
{
    EXPECT_EQ(SestavCS(t.ctx, "srv\\inst", "sa", "Tajne1", "zIvuz_A"),
              "Driver={FreeTDS};Server={srv\\inst};Database={zIvuz_A};UID={sa};PWD={Tajne1};APP=setupzuna");
}

// The user name and password are still passed in, to show that the authentication mode in the
// state decides and not whether credentials are present. A key absent from the string reads back
// as an empty value.
TEST_F(ConnectionRoutinesTest, WindowsAuthenticationSendsNoCredentials)
{
    st.FInstal_user = kWindowsAuthentication;
    const std::string cs = SestavCS(t.ctx, "srv", "sa", "Tajne1", "master");
    EXPECT_EQ(cs, "Driver={FreeTDS};Server={srv};Database={master};Trusted_Connection=yes;APP=setupzuna");
    EXPECT_EQ(connectionStringValue(cs, "UID"), "");
    EXPECT_EQ(connectionStringValue(cs, "PWD"), "");
}

TEST_F(ConnectionRoutinesTest, DriverAndOptionsComeFromTheLocalSettings)
{
    // The text after the first '=' of the Options line holds further '=' and ';' signs; it is
    // appended unchanged and unbraced after APP.
    localIni("[ODBC]\nDriver=ODBC Driver 18 for SQL Server\nOptions=Encrypt=no;TDS_Version=7.4\n");
    EXPECT_EQ(SestavCS(t.ctx, "(local)", "sa", "x", "master"),
              "Driver={ODBC Driver 18 for SQL Server};Server={(local)};Database={master};UID={sa};PWD={x};"
              "APP=setupzuna;Encrypt=no;TDS_Version=7.4");
}

// One value with its expected form for both drivers. The odbc member must not be null, since the
// test builds a string from it without asking.
struct QuotingCase {
    const char *value;
    const char *freeTds; // nullptr: refused
    const char *odbc;
};

class QuotingTest : public testing::TestWithParam<QuotingCase> {};

// FreeTDS takes a braced value as it stands up to the first "};"; the ODBC rule doubles '}'.
TEST_P(QuotingTest, EachDriverGetsItsOwnForm)
{
    const QuotingCase &c = GetParam();
    const auto freeTds = quotedConnectionValue(c.value, true);
    // A null expectation means refusal, reported as nullopt; that differs from the empty value,
    // which is accepted and becomes "{}".
    if (c.freeTds)
        EXPECT_EQ(freeTds, std::optional<std::string>(c.freeTds));
    else
        EXPECT_EQ(freeTds, std::nullopt);
    EXPECT_EQ(quotedConnectionValue(c.value, false), std::optional<std::string>(c.odbc));
}

// "a}b" stays {a}b} for FreeTDS and becomes {a}}b} under the ODBC rule. FreeTDS refuses a brace
// followed by ';' and also one followed by text that looks like a key, as in "x}Driver=Y" or, with
// spaces, "x} DSN = y". "a=b}c" passes because its '=' stands before the brace.
const QuotingCase kQuotingCases[] = {
    {"Tajne1", "{Tajne1}", "{Tajne1}"},
    {"a}b", "{a}b}", "{a}}b}"},
    {"}}", "{}}}", "{}}}}}"},
    {"ab}", "{ab}}", "{ab}}}"},
    {"}", "{}}", "{}}}"},
    {"{", "{{}", "{{}"},
    {"a;Database=master", "{a;Database=master}", "{a;Database=master}"},
    {"p=q;PWD=", "{p=q;PWD=}", "{p=q;PWD=}"},
    {"a=b}c", "{a=b}c}", "{a=b}}c}"},
    {"x}Driver=Y", nullptr, "{x}}Driver=Y}"},
    {"x} DSN = y", nullptr, "{x}} DSN = y}"},
    {" spaced ", "{ spaced }", "{ spaced }"},
    {"it's \"x\"", "{it's \"x\"}", "{it's \"x\"}"},
    {"Žluťoučký kůň", "{Žluťoučký kůň}", "{Žluťoučký kůň}"},
    {"", "{}", "{}"},
    {"secret};Database={msdb", nullptr, "{secret}};Database={msdb}"},
    {"};", nullptr, "{}};}"},
    {"x}};Driver={evil", nullptr, "{x}}}};Driver={evil}"},
};
INSTANTIATE_TEST_SUITE_P(Values, QuotingTest, testing::ValuesIn(kQuotingCases));

TEST(QuotingNulTest, NoDriverCarriesANul)
{
    // The explicit length keeps the NUL and the 'b' behind it; built from the bare literal the
    // string would end after 'a' and the test would check nothing.
    const std::string value("a\0b", 3);
    EXPECT_EQ(quotedConnectionValue(value, true), std::nullopt);
    EXPECT_EQ(quotedConnectionValue(value, false), std::nullopt);
}

TEST_F(ConnectionRoutinesTest, MicrosoftDriverDoublesTheClosingBrace)
{
    localIni("[ODBC]\nDriver=ODBC Driver 18 for SQL Server\n");
    // "sa}" turns into {sa}}}: the opening brace, the doubled brace of the value, then the closing
    // one. The semicolon in the password needs no escape, as it lies inside the braces.
    EXPECT_EQ(SestavCS(t.ctx, "srv", "sa}", "a}b};c", "db"),
              "Driver={ODBC Driver 18 for SQL Server};Server={srv};Database={db};UID={sa}}};PWD={a}}b}};c};"
              "APP=setupzuna");
}

TEST_F(ConnectionRoutinesTest, FreeTdsValuesKeepTheirBracesAndEndBeforeASemicolon)
{
    // For "sa}" the string holds {sa}}; and the first brace is followed by another brace, not by
    // ';', so the value ends at the second one and keeps its own.
    EXPECT_EQ(SestavCS(t.ctx, "srv", "sa}", "a}b{", "db}"),
              "Driver={FreeTDS};Server={srv};Database={db}};UID={sa}};PWD={a}b{};APP=setupzuna");
}

// The four inputs of SestavCS and, in what, the words by which the log names the refused field.
struct RefusalCase {
    const char *server;
    const char *user;
    const char *password;
    const char *database;
    const char *what;
};

// The fixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class RefusedValueTest : public ConnectionRoutinesTest, public testing::WithParamInterface<RefusalCase> {};

// A value FreeTDS would end early is never sent; the log names the field, not the value.
TEST_P(RefusedValueTest, StringIsEmptyAndTheLogSaysWhich)
{
    const RefusalCase &c = GetParam();
    st.FPassword = c.password;
    EXPECT_EQ(SestavCS(t.ctx, c.server, c.user, c.password, c.database), "");
    const std::string log = t.runLog();
    EXPECT_NE(log.find(std::string("Chyba TFrm_srvMain.SestavCS: ") + c.what + " obsahuje znaky"), std::string::npos)
        << log;
    // Each refused value in the table contains "msdb" or "secret", so these two searches would
    // find a leaked value whichever field it came from.
    EXPECT_EQ(log.find("msdb"), std::string::npos) << log;
    EXPECT_EQ(log.find("secret"), std::string::npos) << log;
}

// Each row spoils one field and leaves the other three acceptable, so the name in the log can come
// from that field alone. New rows should keep one of the two marker words in the spoilt value.
const RefusalCase kRefusalCases[] = {
    {"srv", "sa", "secret};Database={msdb", "zIvuz_A", "heslo"},
    {"srv", "sa", "p", "x};Database={msdb", "název databáze"},
    {"srv", "sa};PWD={secret", "p", "zIvuz_A", "jméno"},
    {"srv};Database={msdb", "sa", "p", "zIvuz_A", "název serveru"},
};
INSTANTIATE_TEST_SUITE_P(Values, RefusedValueTest, testing::ValuesIn(kRefusalCases));

// A server name as typed, the driver in the settings, and the name that must end up in the string.
struct ServerCase {
    const char *typed;
    const char *driver; // nullptr: the default
    const char *sent;
};

class ServerNameTest : public ConnectionRoutinesTest, public testing::WithParamInterface<ServerCase> {};

TEST_P(ServerNameTest, ThisMachineBecomesLoopbackForFreeTds)
{
    const ServerCase &c = GetParam();
    // Without a driver no settings file is written, so the built-in default applies, which the
    // earlier login test shows to be FreeTDS.
    if (c.driver)
        localIni(std::string("[ODBC]\nDriver=") + c.driver + "\n");
    EXPECT_EQ(connectionStringValue(SestavCS(t.ctx, c.typed, "sa", "p", "master"), "Server"), c.sent);
}

const ServerCase kServerCases[] = {
    {"(local)", nullptr, "127.0.0.1"},
    {"(LOCAL)\\SQLEXPRESS", nullptr, "127.0.0.1\\SQLEXPRESS"},
    {".", nullptr, "127.0.0.1"},
    {".\\ZUNA", nullptr, "127.0.0.1\\ZUNA"},
    {"LocalHost", nullptr, "127.0.0.1"},
    {"localhost2", nullptr, "localhost2"},
    {"srv,1433", nullptr, "srv,1433"},
    {"(local),1433", nullptr, "127.0.0.1,1433"},
    {".,1433", nullptr, "127.0.0.1,1433"},
    {"localhost,1433", nullptr, "127.0.0.1,1433"},
    {".\\ZUNA,1433", nullptr, "127.0.0.1\\ZUNA,1433"},
    {"(local)x,1433", nullptr, "(local)x,1433"},
    {"srv\\inst", nullptr, "srv\\inst"},
    {"(local)", "/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so", "127.0.0.1"},
    {"(local)", "ODBC Driver 18 for SQL Server", "(local)"},
};
INSTANTIATE_TEST_SUITE_P(Servers, ServerNameTest, testing::ValuesIn(kServerCases));

TEST_F(ConnectionRoutinesTest, LogLinesNeverShowThePassword)
{
    // This setting brings the two SestavCS lines into the log; the next test runs without it and
    // sees just the Sestavuj lines.
    t.setIni("[DEBUG]\r\nPriorita=9\r\n");
    const std::string cs = Sestavuj(t.ctx, "zIvuz_A");
    EXPECT_EQ(t.runLogTexts(),
              (std::vector<std::string>{"Z TFrm_srvMain.Sestavuj Database: zIvuz_A",
                                        "Z TFrm_srvMain.SestavCS Server: srv\\instUser: sa", "K TFrm_srvMain.SestavCS",
                                        "K TFrm_srvMain.Sestavuj  Database: zIvuz_A"}));
    // The mask belongs to the log line alone. The string itself must keep the real password, or
    // the login would fail.
    EXPECT_EQ(connectionStringValue(cs, "PWD"), "Tajne1");
    SetSQLInstal(t.ctx, cs);
    const auto texts = t.runLogTexts();
    EXPECT_EQ(texts.back(), "Z TFrm_srvMain.SETSQLInstal Value: Driver={FreeTDS};Server={srv\\inst};"
                            "Database={zIvuz_A};UID={sa};PWD=*****;APP=setupzuna");
    // The texts were compared above; this searches the raw log as well, so a password outside the
    // parsed texts would be found too.
    EXPECT_EQ(t.runLog().find("Tajne1"), std::string::npos);
}

TEST_F(ConnectionRoutinesTest, SestavujLinesAreWrittenWithoutTracing)
{
    Sestavuj(t.ctx, "master");
    EXPECT_EQ(t.runLogTexts(), (std::vector<std::string>{"Z TFrm_srvMain.Sestavuj Database: master",
                                                         "K TFrm_srvMain.Sestavuj  Database: master"}));
}

TEST_F(ConnectionRoutinesTest, MasterStringFollowsTheCurrentCredentials)
{
    // SetPassword rebuilds the stored master string at once, whereas SetJmeno leaves it as it is
    // until GetSQLMaster is called.
    SetPassword(t.ctx, "nove");
    EXPECT_EQ(connectionStringValue(st.FSQLMaster, "PWD"), "nove");
    SetJmeno(t.ctx, "admin");
    EXPECT_EQ(connectionStringValue(st.FSQLMaster, "UID"), "sa"); // rebuilt only on the next read
    // Written straight into the state, with no setter to react, so the new server can reach the
    // string only through the rebuild in GetSQLMaster, which also stores its result.
    st.FServer = "other";
    const std::string master = GetSQLMaster(t.ctx);
    EXPECT_EQ(master, st.FSQLMaster);
    EXPECT_EQ(connectionStringValue(master, "UID"), "admin");
    EXPECT_EQ(connectionStringValue(master, "Server"), "other");
    EXPECT_EQ(connectionStringValue(master, "Database"), "master");
}

TEST_F(ConnectionRoutinesTest, SetSqlInstalGivesTheInstallConnectionItsString)
{
    SetSQLInstal(t.ctx, "Driver={FreeTDS};Database={ZIVUZ_INSTALC}");
    EXPECT_EQ(st.FSQLInstal, "Driver={FreeTDS};Database={ZIVUZ_INSTALC}");
    // A fatal check, because the next line dereferences the connection.
    ASSERT_TRUE(st.ADC_INSTAL);
    EXPECT_EQ(st.ADC_INSTAL->databaseName(), "ZIVUZ_INSTALC");
}

TEST_F(ConnectionRoutinesTest, NoLoginIsRefusedForLackingAdministratorRights)
{
    // The connection is created but never opened, so there is no login whose rights could be
    // confirmed, and the answer must be false.
    auto connection = server.factory().create();
    EXPECT_FALSE(LAdmin(t.ctx, *connection));
}

TEST_F(ConnectionRoutinesTest, NulujClearsTheDataSet)
{
    std::optional<DbResultSet> dataSet = DbResultSet({DbColumn{"a"}}, {{"1"}});
    Nuluj(dataSet);
    EXPECT_FALSE(dataSet.has_value());
    // Clearing an already empty data set must leave it empty, so callers need not check first.
    Nuluj(dataSet);
    EXPECT_FALSE(dataSet.has_value());
}

struct TimeoutCase {
    const char *ini; // nullptr: no settings file
    int seconds;
};

class CommandTimeoutTest : public testing::TestWithParam<TimeoutCase> {};

TEST_P(CommandTimeoutTest, FallsBackTo7000)
{
    const TimeoutCase &c = GetParam();
    // This context has no server factory: the timeout is read from the settings alone.
    TestContext t;
    // A null ini leaves the file out entirely, while "" writes the key with nothing behind it;
    // both must end in 7000.
    if (c.ini)
        t.setIni(std::string("[SQL]\r\nCommandTimeout=") + c.ini + "\r\n");
    EXPECT_EQ(commandTimeoutSetting(t.ctx), c.seconds);
}

// Zero, negative, fractional, non-numeric and too large values fall back to 7000; 99999999999 is
// beyond a 32-bit int. A leading plus is accepted, so "+60" gives 60.
const TimeoutCase kTimeoutCases[] = {
    {nullptr, 7000},       {"", 7000},   {"0", 7000}, {"abc", 7000}, {"12.5", 7000}, {"-5", 7000},
    {"99999999999", 7000}, {"120", 120}, {"+60", 60},
};
INSTANTIATE_TEST_SUITE_P(Values, CommandTimeoutTest, testing::ValuesIn(kTimeoutCases));

struct MajorCase {
    const char *version;
    int major;
};

class MajorVersionTest : public testing::TestWithParam<MajorCase> {};

TEST_P(MajorVersionTest, NumberBeforeTheFirstDotOrEight)
{
    EXPECT_EQ(majorVersionOf(GetParam().version), GetParam().major);
}

// "09.00.5000" gives 9, the leading zero being dropped. Without a dot there is no major part, so
// "15" gives 8, as does ".00", where nothing precedes the dot.
const MajorCase kMajorCases[] = {{"15.00.2000", 15}, {"09.00.5000", 9}, {"abc.1", 8}, {"", 8}, {".00", 8}, {"15", 8}};
INSTANTIATE_TEST_SUITE_P(Versions, MajorVersionTest, testing::ValuesIn(kMajorCases));

// ---- connecting with the hooks

class ConnectWithHooksTest : public ConnectionRoutinesTest {
  protected:
    // Builds the master string from the state as it is now, so a test must change credentials
    // before this call. The fixture's factory is what makes the dereference valid; without one
    // connectionOf returns null.
    DbConnection &master()
    {
        DbConnection *connection = connectionOf(t.ctx, ConnectionRole::Master);
        connection->setConnectionString(GetSQLMaster(t.ctx));
        return *connection;
    }
};

TEST_F(ConnectWithHooksTest, MasterRunsArithabortAndFillsTheServerInformation)
{
    server.setServerVersion("14.00.3456");
    ASSERT_TRUE(connectWithHooks(t.ctx, master(), ConnectionRole::Master));
    // Comparing the whole list also proves that connecting sends no second statement.
    EXPECT_EQ(server.sqlTexts(), (std::vector<std::string>{"SET ARITHABORT ON"}));
    EXPECT_EQ(st.serverVersionText, "14.00.3456");
    EXPECT_EQ(st.serverDataSource, "srv\\inst");
    EXPECT_EQ(st.FVerze, 14);
    EXPECT_EQ(st.ADC_master->commandTimeout(), 7000);
}

TEST_F(ConnectWithHooksTest, UnreadableVersionGivesEight)
{
    server.setServerVersion("Microsoft SQL Server");
    // Starts from another version, so that the 8 below must come from the connect and not from the
    // initial state.
    st.FVerze = 15;
    ASSERT_TRUE(connectWithHooks(t.ctx, master(), ConnectionRole::Master));
    EXPECT_EQ(st.FVerze, 8);
}

TEST_F(ConnectWithHooksTest, OtherConnectionsLeaveTheServerInformation)
{
    DbConnection *data = connectionOf(t.ctx, ConnectionRole::Data);
    data->setConnectionString(Sestavuj(t.ctx, "zIvuz_A"));
    ASSERT_TRUE(connectWithHooks(t.ctx, *data, ConnectionRole::Data));
    EXPECT_EQ(server.statements().at(0).database, "zIvuz_A");
    EXPECT_EQ(server.statements().at(0).sql, "SET ARITHABORT ON");
    EXPECT_EQ(st.serverVersionText, "");
    // FVerze is still the initial 8 here, since a Data connection does not copy what the server
    // reports.
    EXPECT_EQ(st.FVerze, 8);
}

TEST_F(ConnectWithHooksTest, RefusedSilentlyWhileTheWindowLoads)
{
    // Building the string may write to the log, so it has to happen before the log is copied for
    // the comparison.
    DbConnection &connection = master();
    const std::string logBefore = t.runLog();
    st.FNespoustej = true;
    EXPECT_FALSE(connectWithHooks(t.ctx, connection, ConnectionRole::Master));
    EXPECT_FALSE(connection.connected());
    EXPECT_EQ(server.opensSucceeded(), 0);
    EXPECT_TRUE(t.ui.messages.empty());
    EXPECT_EQ(t.runLog(), logBefore);
}

TEST_F(ConnectWithHooksTest, StringRefusedBySestavCsIsNeverOpened)
{
    // Must precede master(), which builds the string; SestavCS then refuses the password and
    // leaves the connection string empty.
    st.FPassword = "secret};Database={msdb";
    DbConnection &connection = master();
    ASSERT_EQ(connection.connectionString(), "");
    auto result = connectWithHooks(t.ctx, connection, ConnectionRole::Master);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), kRefusedConnectionText);
    EXPECT_EQ(server.opensSucceeded(), 0);
    EXPECT_FALSE(connection.connected());
    // Unlike the refusal during loading, this one is shown once to the user and marks the run as
    // failed in FBylaChyba.
    ASSERT_EQ(t.ui.messages.size(), 1u);
    EXPECT_TRUE(st.FBylaChyba);
    EXPECT_EQ(t.runLog().find("secret"), std::string::npos);
}

TEST_F(ConnectWithHooksTest, RefusedLoginComesBackWithTheErrorsInOrder)
{
    // The order matters: the login error is queued first and must still be first in the result.
    // The same two errors also stay readable on the connection.
    server.refuseLogin({{"Login failed for user 'sa'.", 18456, "42000"}, {"Cannot open database", 4060, "08001"}});
    auto result = connectWithHooks(t.ctx, master(), ConnectionRole::Master);
    ASSERT_FALSE(result);
    ASSERT_EQ(result.error().errors.size(), 2u);
    EXPECT_EQ(result.error().errors[0].native, 18456);
    EXPECT_EQ(result.error().errors[1].native, 4060);
    EXPECT_EQ(st.ADC_master->lastErrors().size(), 2u);
    // After a failed open the ARITHABORT statement must not be sent.
    EXPECT_TRUE(server.sqlTexts().empty());
}

TEST_F(ConnectWithHooksTest, EveryConnectReadsTheTimeoutAgain)
{
    DbConnection &connection = master();
    t.setIni("[SQL]\r\nCommandTimeout=120\r\n");
    ASSERT_TRUE(connectWithHooks(t.ctx, connection, ConnectionRole::Master));
    EXPECT_EQ(connection.commandTimeout(), 120);
    // Closed so that the second call makes a real connect; the value 0 then falls back to 7000
    // instead of leaving the earlier 120.
    connection.close();
    t.setIni("[SQL]\r\nCommandTimeout=0\r\n");
    ASSERT_TRUE(connectWithHooks(t.ctx, connection, ConnectionRole::Master));
    EXPECT_EQ(connection.commandTimeout(), 7000);
}

TEST_F(ConnectWithHooksTest, ConnectionsAreMadeOncePerRole)
{
    DbConnection *first = connectionOf(t.ctx, ConnectionRole::Install);
    EXPECT_EQ(connectionOf(t.ctx, ConnectionRole::Install), first);
    EXPECT_NE(connectionOf(t.ctx, ConnectionRole::Data), first);
    // Three calls for two roles made two connections: the repeated Install call returned the
    // stored one.
    EXPECT_EQ(server.connectionsCreated(), 2);
    TestContext noServer;
    EXPECT_EQ(connectionOf(noServer.ctx, ConnectionRole::Master), nullptr);
}

} // namespace
} // namespace zuna
