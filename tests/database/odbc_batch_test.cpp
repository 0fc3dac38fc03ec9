// Result reading of the ODBC backend against a real ODBC driver: SQLite's, which needs no
// server (SQL Server's own paths are covered where a server is at hand).
#include "database/odbc/odbc_batch.h"

#include "database/odbc/odbc_connection.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zuna {
namespace {

constexpr const char *kSqliteDriver = "SQLite3";

// Runs each test on its own SQLite file with one table whose columns cover integer, text, bytes,
// float and timestamp. A skip or a fatal failure in SetUp keeps the test body from running, so the
// bodies can rely on an open connection.
class OdbcBatchTest : public testing::Test {
  protected:
    void SetUp() override
    {
        if (isOdbcDriverRegistered(kSqliteDriver) != true)
            GTEST_SKIP() << "the SQLite3 ODBC driver (Debian package libsqliteodbc) is not installed";
        connection = factory.create();
        // The SQLite driver takes its path as written, without brace quoting.
        connection->setConnectionString(std::string("Driver={") + kSqliteDriver + "};Database=" + dir.file("t.db"));
        ASSERT_TRUE(connection->open());
        ASSERT_TRUE(connection->execute("create table t(id integer primary key autoincrement, a text, b blob, "
                                        "c real, d timestamp, n integer)"));
    }

    // A failed query is recorded as a test failure and gives an empty result, so the caller goes
    // on with a valid object and stops at its own row count check.
    DbResultSet query(const std::string &sql)
    {
        auto result = connection->query(sql);
        EXPECT_TRUE(result) << (result ? "" : result.error().message());
        return result ? std::move(*result) : DbResultSet();
    }

    // Declared before the connection, so the connection is destroyed first, while the directory
    // and the factory still exist.
    test::TempDir dir;
    OdbcConnectionFactory factory;
    std::unique_ptr<DbConnection> connection;
};

TEST_F(OdbcBatchTest, ColumnsValuesAndNulls)
{
    ASSERT_TRUE(connection->execute("insert into t(a, b, c, d, n) values('abc', x'00ff10', 1.5, "
                                    "'2024-03-05 10:11:12.345', 42)"));
    // The second row tells an empty text from NULL: column a must come back as "" and the columns
    // left out as nullopt.
    ASSERT_TRUE(connection->execute("insert into t(a) values('')"));
    const DbResultSet result = query("select id, a, b, c, d, n from t order by id");
    ASSERT_EQ(result.columns().size(), 6u);
    EXPECT_EQ(result.columns()[0].name, "id");
    EXPECT_TRUE(result.columns()[0].readOnly); // identity
    EXPECT_FALSE(result.columns()[1].readOnly);
    EXPECT_EQ(result.columns()[0].type, DbColumnType::Integer);
    EXPECT_EQ(result.columns()[2].type, DbColumnType::Bytes);
    EXPECT_EQ(result.columns()[3].type, DbColumnType::Float);
    EXPECT_EQ(result.columns()[4].type, DbColumnType::DateTime);
    ASSERT_EQ(result.rowCount(), 2);
    // The blob starts with a zero byte, so its expected value needs the explicit length 3; a plain
    // literal would give an empty string.
    EXPECT_EQ(result.rows()[0],
              (DbRow{"1", "abc", std::string("\0\xff\x10", 3), "1.5", "2024-03-05 10:11:12.345", "42"}));
    EXPECT_EQ(result.rows()[1], (DbRow{"2", "", std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
}

TEST_F(OdbcBatchTest, LongTextsAndBytesAreReadWhole)
{
    std::string text;
    // The running numbers make the text differ along its length, so a lost, repeated or swapped
    // chunk shows up in the comparison and not just in the size.
    for (int i = 0; text.size() < 200000; ++i)
        text += std::to_string(i) + ",";
    std::string bytes;
    std::string hex;
    for (int i = 0; i < 150000; ++i) {
        // Multiplying by 7 and keeping the low eight bits runs through all 256 byte values, zero
        // included: i = 36 gives 252 and i = 37 gives 259, stored as 3.
        const auto byte = static_cast<unsigned char>(i * 7);
        bytes += static_cast<char>(byte);
        static constexpr char kDigits[] = "0123456789ABCDEF";
        // The high half goes first, as the x'..' literal expects: byte 0xA3 adds 'A' and then '3'.
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15];
    }
    ASSERT_TRUE(connection->execute("insert into t(a, b) values('" + text + "', x'" + hex + "')"));
    const DbResultSet result = query("select a, b from t");
    ASSERT_EQ(result.rowCount(), 1);
    EXPECT_EQ(result.asString(0).size(), text.size());
    // Compared inside EXPECT_TRUE so that a mismatch does not print some 200,000 characters; the
    // size check before it gives the readable hint.
    EXPECT_TRUE(result.asString(0) == text);
    EXPECT_EQ(result.asString(1).size(), bytes.size());
    EXPECT_TRUE(result.asString(1) == bytes);
}

// Rows handed over one at a time are the held result's rows: values read in several chunks,
// NULLs, Czech letters, bytes; a failed read hands over nothing.
TEST_F(OdbcBatchTest, RowsHandedOverOneByOneAreTheHeldRows)
{
    std::string longText;
    // The letters "ř" and "á" take two bytes each in UTF-8, so a chunk boundary that falls inside
    // a character would be noticed.
    for (int i = 0; longText.size() < 150000; ++i)
        longText += "řádek " + std::to_string(i) + ";";
    ASSERT_TRUE(connection->execute("insert into t(a, b, n) values('" + longText + "', x'00ff', 1)"));
    ASSERT_TRUE(connection->execute("insert into t(a, d) values('Žluťoučký kůň', '2024-03-05 10:11:12.345')"));
    ASSERT_TRUE(connection->execute("insert into t(a) values(null)"));
    const DbResultSet held = query("select a, b, d, n from t order by id");
    std::vector<DbRow> visited;
    // The order by is needed in both queries, because the rows are compared by position. The
    // callback gets a result set that holds just the current row.
    ASSERT_TRUE(connection->queryEachRow("select a, b, d, n from t order by id", [&](DbResultSet &row) {
        EXPECT_EQ(row.rowCount(), 1);
        EXPECT_EQ(row.columns().size(), 4u);
        // Column lookup by name ignores letter case: "A" finds the column a.
        EXPECT_EQ(row.asString("A"), row.asString(0));
        // Copies the row out, so the comparison does not depend on the row object after the
        // callback has returned.
        visited.push_back(row.rows().front());
    }));
    ASSERT_EQ(visited.size(), 3u);
    EXPECT_TRUE(visited == held.rows());

    bool any = false;
    // The flag would be set by a first call of the callback, so it also catches an empty row
    // handed over before the error.
    const auto failed = connection->queryEachRow("select * from missing_table", [&](DbResultSet &) { any = true; });
    ASSERT_FALSE(failed);
    EXPECT_FALSE(any);
    EXPECT_NE(failed.error().message().find("missing_table"), std::string::npos);
}

TEST_F(OdbcBatchTest, CommandsWithoutRowsSucceed)
{
    // The condition matches nothing: zero changed rows count as success, not as a failure.
    EXPECT_TRUE(connection->execute("update t set a = 'x' where 1 = 0"));
    const auto result = connection->query("delete from t");
    ASSERT_TRUE(result);
    // A statement without a result set gives a successful result with no columns that is already
    // at its end.
    EXPECT_TRUE(result->columns().empty());
    EXPECT_TRUE(result->eof());
}

TEST_F(OdbcBatchTest, ErrorsComeWithTheDriversDiagnostics)
{
    auto failed = connection->query("select * from missing_table");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, DbFailureKind::Driver);
    ASSERT_FALSE(failed.error().errors.empty());
    EXPECT_NE(failed.error().message().find("no such table: missing_table"), std::string::npos)
        << failed.error().message();
    EXPECT_TRUE(connection->execute("select 1")); // the connection stays usable
}

TEST_F(OdbcBatchTest, TransactionsCommitAndRollBack)
{
    ASSERT_TRUE(connection->beginTransaction());
    ASSERT_TRUE(connection->execute("insert into t(a) values('gone')"));
    // The rolled back row must be absent from the final query, which expects 'kept' alone.
    ASSERT_TRUE(connection->rollback());
    ASSERT_TRUE(connection->beginTransaction());
    ASSERT_TRUE(connection->execute("insert into t(a) values('kept')"));
    ASSERT_TRUE(connection->commit());
    EXPECT_EQ(query("select a from t").rows(), (std::vector<DbRow>{{"kept"}}));
    // With no transaction open the backend reports a DataAccess failure, not one of kind Driver.
    EXPECT_EQ(connection->commit().error().kind, DbFailureKind::DataAccess); // none active
}

TEST_F(OdbcBatchTest, ServerVersionWhileConnected)
{
    EXPECT_FALSE(connection->serverVersion().empty());
    connection->close();
    EXPECT_FALSE(connection->connected());
    EXPECT_EQ(connection->serverVersion(), "");
    // A statement on the closed connection must fail as DataAccess; the version likewise turns
    // empty after close().
    EXPECT_EQ(connection->execute("select 1").error().kind, DbFailureKind::DataAccess);
}

} // namespace
} // namespace zuna
