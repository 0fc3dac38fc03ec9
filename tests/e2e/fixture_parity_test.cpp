// The stand-in serving the reinstall fixtures answers through the real driver as the
// in-process fake answers from them: the same rows, columns and server errors.
#include "database/connection_routines.h"
#include "engine/run/reinstall_lock.h"
#include "database/odbc/odbc_connection.h"
#include "tests/support/database_fixtures.h"
#include "tests/support/fake_sql_server.h"
#include "tests/support/test_context.h"
#include "tools/tds-standin/fixture_bridge.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace zuna::test {

namespace {

struct Outcome {
    std::vector<std::string> columns;
    std::vector<DbRow> rows;
    std::vector<long> errors; // the server's numbers, the driver's own lines left out

    // Compares member by member, so the order of columns, rows and errors counts, and a NULL
    // differs from an empty text.
    bool operator==(const Outcome &) const = default;
};

// A failed query leaves columns and rows empty and a successful one leaves errors empty, so a
// failure with a server error number never equals a success.
Outcome outcomeOf(DbConnection &connection, const std::string &sql)
{
    Outcome outcome;
    auto result = connection.query(sql);
    if (!result) {
        for (const DbError &error : result.error().errors)
            if (error.native != 0)
                outcome.errors.push_back(error.native);
        return outcome;
    }
    for (const DbColumn &column : result->columns())
        outcome.columns.push_back(column.name);
    outcome.rows = result->rows();
    return outcome;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Outcome.
// A column ID with the row 5, NULL prints as [ID], then |5|NULL on the next line.
void PrintTo(const Outcome &outcome, std::ostream *out)
{
    for (const std::string &column : outcome.columns)
        *out << "[" << column << "]";
    for (const DbRow &row : outcome.rows) {
        *out << "\n";
        for (const DbValue &value : row)
            *out << (value ? "|" + *value : "|NULL");
    }
    for (long error : outcome.errors)
        *out << " error " << error;
}

TEST(FixtureParity, StandinAnswersAsTheInProcessFake)
{
    const ServerFixture fixture = loadServerFixture();
    FakeSqlServer fake;
    fixture.serve(fake);
    standin::TdsStandin server;
    standin::serveFixture(server, fixture);
    const auto port = server.start();
    ASSERT_TRUE(port) << port.error();

    OdbcConnectionFactory factory{5};
    TestContext t{&factory};
    t.ctx.state.FInstal_user = kSqlServerLogin;
    auto wire = factory.create();
    // The password mixes a brace, both quotes, a non-ASCII letter and a semicolon, which a
    // connection string would misread unless they are quoted properly. The check on the transcript
    // below shows that it arrives unchanged.
    wire->setConnectionString(SestavCS(t.ctx, "127.0.0.1," + std::to_string(*port), "sa", "x}'\"č; ok", "zIvuz_Alfa"));
    ASSERT_TRUE(wire->open()) << wire->lastErrors().size();
    EXPECT_EQ(server.transcript().front().password, "x}'\"č; ok");
    auto local = fake.factory().create();
    local->setConnectionString("Server=srv;Database=zIvuz_Alfa");
    ASSERT_TRUE(local->open());

    // A doubled ]] inside a bracketed name stands for one ], so [Nový]]sklad] names the database
    // Nový]sklad.
    const std::vector<std::string> statements{
        "exec sp_helpdb",
        "select object_ID('[ZIVUZ_INSTALC]..REI_INSTALSCRIPT')",
        "select object_ID('[zIvuz_Beta]..NEEXISTUJE')",
        "exec [ZIVUZ_INSTALC]..sp_helpfile",
        "exec [Nový]]sklad]..sp_helpfile",
        "SELECT VERSION = SERVERPROPERTY ('productversion')",
        "SELECT is_read_committed_snapshot_on FROM sys.databases WHERE name = 'zIvuz_Alfa'",
        "select compatibility_level,* from sys.databases  where name='zIvuz_Beta'",
        "select * from ZAKAZNIK",
        "select max(verze) from T09VERZE",
        "select DATUMCOMPILACE from rei_aktmoduly where soubor like 'IKORVEN%' order by soubor desc ",
        "SELECT TYPVERZE FROM T09VERZE WHERE PORADI = 80",
        "select nic from ZAKAZNIK",
        "select * from NEEXISTUJE",
    };
    for (const std::string &sql : statements) {
        const Outcome expected = outcomeOf(*local, sql);
        EXPECT_EQ(outcomeOf(*wire, sql), expected) << sql;
    }
    // A fixed expected value, because parity alone would also hold if both sides lost or garbled
    // the text in the same way.
    EXPECT_EQ(outcomeOf(*wire, "select * from ZAKAZNIK").rows.at(0).at(1), "Dvořák & syn 'Škoda'");
}

// The lock table is seen by every session and goes with the session that made it.
TEST(FixtureParity, LockTableLivesWithItsSession)
{
    standin::TdsStandin server;
    const standin::ServedFixture served = standin::serveFixture(server, loadServerFixture());
    const auto port = server.start();
    ASSERT_TRUE(port) << port.error();
    OdbcConnectionFactory factory{5};
    TestContext t{&factory};
    t.ctx.state.FInstal_user = kSqlServerLogin;
    // Uses EXPECT because ASSERT returns without a value, which a lambda returning the connection
    // can't do.
    const auto open = [&] {
        auto connection = factory.create();
        connection->setConnectionString(SestavCS(t.ctx, "127.0.0.1," + std::to_string(*port), "sa", "x", "master"));
        EXPECT_TRUE(connection->open());
        return connection;
    };
    const std::string exists = "SELECT OBJECT_ID('TEMPDB..##ZUNAREINSTALACE')";
    auto first = open();
    auto second = open();
    EXPECT_EQ(outcomeOf(*second, exists).rows, std::vector<DbRow>{DbRow{std::nullopt}});
    ASSERT_TRUE(first->execute(engine::lockCreateStatement()));
    EXPECT_TRUE(served.lock->held());
    EXPECT_EQ(outcomeOf(*second, exists).rows, std::vector<DbRow>{DbRow{"-1523"}});
    // 2714 is SQL Server's error for an object name that already exists, so a second session can't
    // take the lock.
    EXPECT_EQ(outcomeOf(*second, std::string(engine::lockCreateStatement())).errors, std::vector<long>{2714});
    first->close();
    // Waits at most 500 times 10 ms, about five seconds, and stops as soon as the lock is gone.
    for (int i = 0; i < 500 && served.lock->held(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10)); // the server notices the closed socket
    EXPECT_FALSE(served.lock->held());
    EXPECT_EQ(outcomeOf(*second, exists).rows, std::vector<DbRow>{DbRow{std::nullopt}});
}

} // namespace

} // namespace zuna::test
