// Every column type the program reads, through the real driver: values come back exactly.
#include "tests/wire/wire_fixture.h"

#include <random>

namespace zuna::test {
namespace {

// Checks through the real driver that column values, large results and a large batch cross the
// wire unchanged, and that column types and read-only flags are recognised. Most tests register
// the answer for one exact SQL text on the fixture's server, connect, run that text and compare
// what comes back; the batch test looks instead at what the server received. The rule has to be
// registered before the query runs. The type table drives one wide result set, so a new case is
// one more row there and needs no new test.
struct TypeCase {
    std::string sqlType;
    DbValue sent;     // the value as the fixture holds it
    DbValue expected; // as the backend reads it
    DbColumnType type;
};

const std::vector<TypeCase> &typeCases()
{
    // Sent and expected differ only where the backend has its own form: datetime2(7) loses the
    // digits after the milliseconds, so .9999999 reads as .999, cut and not rounded, and date
    // gains a midnight time. A decimal with scale 0 counts as Integer, one with a scale as Float.
    // The varbinary value gives its length, 4, because its first byte is NUL and would otherwise
    // end the string at once.
    static const std::vector<TypeCase> cases{
        {"int", "-2147483648", "-2147483648", DbColumnType::Integer},
        {"int", "2147483647", "2147483647", DbColumnType::Integer},
        {"bigint", "-9223372036854775808", "-9223372036854775808", DbColumnType::Integer},
        {"bigint", "9223372036854775807", "9223372036854775807", DbColumnType::Integer},
        {"smallint", "-32768", "-32768", DbColumnType::Integer},
        {"tinyint", "255", "255", DbColumnType::Integer},
        {"bit", "1", "1", DbColumnType::Boolean},
        {"bit", "0", "0", DbColumnType::Boolean},
        {"money", "-922337203685477.5808", "-922337203685477.5808", DbColumnType::Float},
        {"money", "12.3400", "12.3400", DbColumnType::Float},
        {"decimal(18,4)", "-12345678901234.5678", "-12345678901234.5678", DbColumnType::Float},
        {"decimal(38,10)", "1234567890123456789012345678.0123456789", "1234567890123456789012345678.0123456789",
         DbColumnType::Float},
        {"decimal(10,0)", "-9999999999", "-9999999999", DbColumnType::Integer},
        {"float", "1.5", "1.5", DbColumnType::Float},
        {"float", "-1024.25", "-1024.25", DbColumnType::Float},
        {"real", "0.5", "0.5", DbColumnType::Float},
        {"datetime", "2024-02-29 23:59:59.997", "2024-02-29 23:59:59.997", DbColumnType::DateTime},
        {"datetime", "1753-01-01 00:00:00.000", "1753-01-01 00:00:00.000", DbColumnType::DateTime},
        {"datetime2(7)", "9999-12-31 23:59:59.9999999", "9999-12-31 23:59:59.999", DbColumnType::DateTime},
        {"datetime2(3)", "0001-01-01 00:00:00.123", "0001-01-01 00:00:00.123", DbColumnType::DateTime},
        {"date", "2026-12-17", "2026-12-17 00:00:00.000", DbColumnType::DateTime},
        {"uniqueidentifier", "6F9619FF-8B86-D011-B42D-00C04FC964FF", "6F9619FF-8B86-D011-B42D-00C04FC964FF",
         DbColumnType::Text},
        {"nvarchar(50)", "Příliš žluťoučký kůň úpěl ďábelské ódy 😀", "Příliš žluťoučký kůň úpěl ďábelské ódy 😀",
         DbColumnType::Text},
        {"nvarchar(10)", "", "", DbColumnType::Text},
        {"nvarchar(max)", "dlouhý text '\"{};", "dlouhý text '\"{};", DbColumnType::LongText},
        {"ntext", "poznámka", "poznámka", DbColumnType::LongText},
        {"varchar(40)", "Kůň úpěl", "Kůň úpěl", DbColumnType::Text},
        {"varbinary(max)", std::string("\x00\x01\xff\x7f", 4), std::string("\x00\x01\xff\x7f", 4), DbColumnType::Bytes},
    };
    return cases;
}

TEST_F(WireTest, EveryTypeReadsBackExactlyAndNullsStayNull)
{
    std::vector<DbColumn> columns;
    std::vector<std::string> sqlTypes;
    DbRow values;
    DbRow nulls;
    for (std::size_t i = 0; i < typeCases().size(); ++i) {
        // Every column is declared Text here, so the Integer, DateTime or Bytes checked below has
        // to come from the SQL type names.
        columns.push_back(DbColumn{"c" + std::to_string(i), DbColumnType::Text, false});
        sqlTypes.push_back(typeCases()[i].sqlType);
        values.push_back(typeCases()[i].sent);
        nulls.push_back(std::nullopt);
    }
    // Column i of the single result is case i; row 0 holds the values and row 1 a NULL for each
    // column.
    server.rules().onExact("SELECT * FROM typy", FakeAnswer::table(columns, {values, nulls}).withSqlTypes(sqlTypes));
    auto c = connect();
    auto rows = c->query("SELECT * FROM typy");
    ASSERT_TRUE(rows) << rows.error().message();
    ASSERT_EQ(rows->rowCount(), 2);
    for (std::size_t i = 0; i < typeCases().size(); ++i) {
        const TypeCase &expected = typeCases()[i];
        SCOPED_TRACE(expected.sqlType + " " + expected.sent.value_or("NULL"));
        EXPECT_EQ(rows->columns()[i].type, expected.type);
        EXPECT_EQ(rows->rows()[0][i], expected.expected);
        // NULL must stay apart from the empty string: the empty nvarchar(10) reads as "" in row 0
        // and as nullopt here.
        EXPECT_EQ(rows->rows()[1][i], std::nullopt);
    }
}

// A script of about 10 MB: lines of SQL with Czech text, quotes and braces.
std::string bigScript()
{
    const std::string line = "INSERT INTO t (a, b) VALUES (N'Příliš žluťoučký kůň', '{x};y=''z''') -- 😀\n";
    std::string script;
    script.reserve(10 * 1024 * 1024 + line.size());
    // The last line may run past 10 MB by less than its own length, which the reserve above has
    // room for, so the text is not moved while it grows.
    while (script.size() < 10 * 1024 * 1024)
        script += line;
    return script;
}

std::string bigModule()
{
    // The fixed seed yields the same bytes on every run, so a failure can be repeated; taking the
    // low eight bits lets zero bytes and invalid UTF-8 occur.
    std::mt19937 random(17);
    std::string bytes(5 * 1024 * 1024, '\0');
    for (char &b : bytes)
        b = static_cast<char>(random() & 0xff);
    return bytes;
}

TEST_F(WireTest, TenMegabyteScriptAndFiveMegabyteModuleReadBackWhole)
{
    const std::string script = bigScript();
    const std::string module = bigModule();
    server.rules().onExact("SELECT Skript, Modul FROM moduly",
                           FakeAnswer::table(std::vector<std::string>{"Skript", "Modul"}, {{script, module}})
                               .withSqlTypes({"nvarchar(max)", "varbinary(max)"}));
    auto c = connect();
    auto rows = c->query("SELECT Skript, Modul FROM moduly");
    ASSERT_TRUE(rows) << rows.error().message();
    ASSERT_EQ(rows->rowCount(), 1);
    EXPECT_EQ(rows->columns()[0].type, DbColumnType::LongText);
    EXPECT_EQ(rows->columns()[1].type, DbColumnType::Bytes);
    // Compared with == inside EXPECT_TRUE, so a failure prints the received size rather than both
    // values in full.
    EXPECT_TRUE(rows->rows()[0][0] == script) << "script differs, " << rows->rows()[0][0].value_or("").size() << " bytes";
    EXPECT_TRUE(rows->rows()[0][1] == module) << "module differs, " << rows->rows()[0][1].value_or("").size() << " bytes";
}

TEST_F(WireTest, TenMegabyteBatchArrivesWhole)
{
    const std::string script = bigScript();
    auto c = connect();
    ASSERT_TRUE(c->execute(script));
    const auto batches = server.batches();
    // back() on an empty list is undefined, hence the stop here; only the last batch is compared,
    // so earlier ones do not matter.
    ASSERT_FALSE(batches.empty());
    EXPECT_TRUE(batches.back() == script) << batches.back().size() << " of " << script.size() << " bytes";
}

// The driver's updatable attribute comes from the column flags: identity and computed
// columns are read-only, ordinary ones are not.
TEST_F(WireTest, IdentityAndComputedColumnsReadAsReadOnly)
{
    // The type text asks for the flags: "int identity" and "int computed" are the read-only cases,
    // the plain nvarchar the counter-check.
    server.rules().onExact("SELECT * FROM t",
                           FakeAnswer::table(std::vector<std::string>{"ID", "Soucet", "Nazev"}, {{"1", "3", "a"}})
                               .withSqlTypes({"int identity", "int computed", "nvarchar(20)"}));
    auto c = connect();
    auto rows = c->query("SELECT * FROM t");
    ASSERT_TRUE(rows) << rows.error().message();
    EXPECT_TRUE(rows->columns()[0].readOnly);
    EXPECT_TRUE(rows->columns()[1].readOnly);
    EXPECT_FALSE(rows->columns()[2].readOnly);
}

} // namespace
} // namespace zuna::test
