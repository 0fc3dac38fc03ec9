// The stand-in's own behaviour that the other wire tests rely on: the database context,
// fixture files, fixture values that do not fit, and a clean stop under load.
#include "tests/wire/wire_fixture.h"

#include "database/odbc/odbc_api.h"
#include "database/connection_routines.h"
#include "tests/support/fake_sql_server.h"
#include "tools/tds-standin/fixture_file.h"

#include <fstream>

namespace zuna::test {
namespace {

using namespace std::chrono_literals;
using Kind = standin::TranscriptEntry::Kind;

TEST_F(WireTest, UseChangesTheDatabaseOfLaterRequests)
{
    // The name holds a closing bracket. Inside brackets it is written twice, so [Účetní ]]data] in
    // the USE statement must be read back as this name.
    server.addDatabase("Účetní ]data");
    auto c = connect();
    ASSERT_TRUE(c->execute("USE [Účetní ]]data]"));
    auto name = c->query("SELECT DB_NAME()");
    ASSERT_TRUE(name) << name.error().message();
    EXPECT_EQ(name->asString(0), "Účetní ]data");
    // Each transcript entry carries the database its request ran in, so the switch is visible from
    // the server's side as well as through DB_NAME().
    EXPECT_EQ(server.transcript().back().database, "Účetní ]data");
    auto missing = c->execute("USE nikde");
    ASSERT_FALSE(missing);
    // 911 is SQL Server's number for a database that does not exist.
    EXPECT_EQ(missing.error().errors.at(0).native, 911);
}

TEST_F(WireTest, AFixtureValueThatDoesNotFitItsTypeIsAnsweredAsAnError)
{
    // The column is declared int but its value is text. The rule itself is taken without
    // complaint; the mismatch comes out when the statement is asked, as error 50000 naming the
    // column, counted from 1.
    server.rules().onExact("SELECT a FROM t",
                           FakeAnswer::table(std::vector<std::string>{"a"}, {{"není číslo"}}).withSqlTypes({"int"}));
    auto c = connect();
    auto failed = c->query("SELECT a FROM t");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().errors.at(0).native, 50000);
    EXPECT_NE(failed.error().message().find("does not fit column 1"), std::string::npos);
}

TEST_F(WireTest, RulesLoginsAndDatabasesComeFromAFixtureFile)
{
    const std::string path = (t.dir.path() / "fixture.json").string();
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before it is loaded.
    std::ofstream(path) << R"json({
      "logins": [{"user": "zuna", "password": "p;x="}],
      "databases": ["ERP"],
      "rules": [
        {"exact": "SELECT Verze FROM Verze", "times": 1,
         "answer": {"columns": [{"name": "Verze", "type": "int"}, {"name": "Popis", "type": "nvarchar(20)"}],
                    "rows": [[7, "sedm"], [null, null]]}},
        {"regex": "^DELETE", "answer": {"error": {"number": 547, "message": "konflikt", "severity": 16}}}
      ]})json";
    ASSERT_TRUE(standin::loadFixtureFile(server, path));
    // The password holds a semicolon and an equals sign, both with a meaning in a connection
    // string, so this login also needs correct quoting on the way.
    auto c = connect("ERP", "zuna", "p;x=");
    auto rows = c->query("SELECT Verze FROM Verze");
    ASSERT_TRUE(rows) << rows.error().message();
    ASSERT_EQ(rows->rowCount(), 2);
    EXPECT_EQ(rows->asInt("Verze"), 7);
    EXPECT_EQ(rows->asString("Popis"), "sedm");
    // The null of the int column must arrive as nullopt, not as 0 or an empty text.
    EXPECT_EQ(rows->rows()[1][0], std::nullopt);
    auto again = c->query("SELECT Verze FROM Verze");
    ASSERT_TRUE(again);
    // A statement that no rule matches succeeds with no rows. A mistyped rule text therefore shows
    // up as an empty result, not as an error.
    EXPECT_EQ(again->rowCount(), 0) << "the rule was for one use";
    auto failed = c->execute("DELETE FROM t");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().errors.at(0).native, 547);
}

TEST_F(WireTest, AFixtureFileThatIsNotJsonIsRefusedWithItsName)
{
    const std::string path = (t.dir.path() / "broken.json").string();
    std::ofstream(path) << "{ rules: ";
    auto loaded = standin::loadFixtureFile(server, path);
    ASSERT_FALSE(loaded);
    // The error is a plain text, and it must name the file that could not be read.
    EXPECT_NE(loaded.error().find("broken.json"), std::string::npos);
}

// A stop ends connections in the middle of an answer; the client sees a failure, not a hang.
TEST_F(WireTest, StopEndsRunningRequestsAndOpenConnections)
{
    // The delay is far longer than the test should take, so the statement can end in time only
    // because stop() cuts it off.
    server.rules().onExact("EXEC dlouho", FakeAnswer::ok().afterDelay(600s));
    auto idle = connect();
    auto busy = connect();
    std::thread client([&] { EXPECT_FALSE(busy->execute("EXEC dlouho")); });
    // Without this wait stop() could run before the long statement reached the server, and no
    // request would be in progress to end.
    while (server.batches().size() < 3) // both logins' SET ARITHABORT ON, then the long one
        std::this_thread::yield();
    server.stop();
    // The join comes before the transcript is counted and before the local connection goes out of
    // scope, which the thread uses by reference.
    client.join();
    EXPECT_FALSE(idle->execute("SELECT 1"));
    EXPECT_EQ(entries(Kind::Disconnect).size(), 2u);
}

// A statement with a bound parameter travels as sp_executesql; the stand-in answers its text.
TEST_F(WireTest, ParameterisedStatementsArriveAsExecuteSql)
{
    // The rule is keyed by the text as it arrives: the driver turns the ? marker into @P1, so a
    // rule written with ? would not match.
    server.rules().onExact("SELECT Nazev FROM t WHERE ID = @P1",
                           FakeAnswer::table(std::vector<std::string>{"Nazev"}, {{"první"}}));
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)));
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc)));
    std::string cs = connectionString("sa", "x", "master") + ";TDS_Version=7.4";
    ASSERT_TRUE(SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR *>(cs.data()), SQL_NTS, nullptr,
                                               0, nullptr, SQL_DRIVER_NOPROMPT)));
    ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt)));
    // Both variables are bound by address and read only when the statement is executed, so they
    // must stay alive until then.
    SQLINTEGER id = 7;
    SQLLEN idLength = 0;
    ASSERT_TRUE(SQL_SUCCEEDED(
        SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &id, 0, &idLength)));
    std::string sql = "SELECT Nazev FROM t WHERE ID = ?";
    const SQLRETURN rc = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR *>(sql.data()), SQL_NTS);
    // From here on failures are recorded without leaving the test, so the handles below are still
    // released, the statement before its connection and the connection before the environment.
    EXPECT_TRUE(SQL_SUCCEEDED(rc));
    EXPECT_TRUE(SQL_SUCCEEDED(SQLFetch(stmt)));
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    const auto calls = entries(Kind::Rpc);
    ASSERT_EQ(calls.size(), 1u);
    // The recorded text holds only the statement with its placeholder; the bound value 7 is not
    // part of it.
    EXPECT_EQ(calls[0].text, "SELECT Nazev FROM t WHERE ID = @P1");
}

// One fixture for both servers: rules given to the in-process fake answer on the wire too.
TEST(StandinTest, SharesTheRuleBookOfTheInProcessFake)
{
    FakeSqlServer fake;
    fake.onExact("SELECT Nazev FROM Firmy", FakeAnswer::table(std::vector<std::string>{"Nazev"}, {{"Žluťák s.r.o."}}));
    standin::TdsStandin wire(fake.rules());
    auto port = wire.start();
    ASSERT_TRUE(port) << port.error();
    TestContext t;
    // This test does not use the WireTest fixture, so it chooses SQL Server authentication itself,
    // as SetUp does there, before the connection string is built.
    t.ctx.state.FInstal_user = kSqlServerLogin;
    OdbcConnectionFactory factory;
    auto c = factory.create();
    c->setConnectionString(SestavCS(t.ctx, "127.0.0.1," + std::to_string(*port), "sa", "x", "master"));
    ASSERT_TRUE(c->open());
    auto rows = c->query("SELECT Nazev FROM Firmy");
    ASSERT_TRUE(rows) << rows.error().message();
    EXPECT_EQ(rows->asString(0), "Žluťák s.r.o.");
    // The same statement is asked without a network, and the answer must equal the one that came
    // through the driver.
    auto inProcess = fake.factory().create();
    inProcess->setConnectionString("Database={master}");
    ASSERT_TRUE(inProcess->open());
    EXPECT_EQ(inProcess->query("SELECT Nazev FROM Firmy")->asString(0), "Žluťák s.r.o.");
}

} // namespace
} // namespace zuna::test
