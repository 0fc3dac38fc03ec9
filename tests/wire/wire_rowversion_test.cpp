// An INSERT whose column list names a rowversion (timestamp) column fails with 273, for a
// fixture table by the type its description gives, and for a temporary table by its CREATE.
#include "tests/wire/wire_fixture.h"

#include "tests/support/database_fixtures.h"
#include "tools/tds-standin/fixture_bridge.h"

#include <nlohmann/json.hpp>

namespace zuna::test {
namespace {

// Only Sklad gets any tables; the other names just fill the database order. Its three tables pair
// with the cases below: ZASOBY types RV as timestamp, POHYBY types Verze as rowversion, and CENIK
// has an RV with no type. A column given as a bare string, like Nazev, carries no type.
ServerFixture rowversionFixture()
{
    ServerFixture fixture;
    fixture.productVersion = "15.0.2000.5";
    fixture.databaseOrder = {"master", "tempdb", "model", "msdb", "Sklad"};
    DatabaseFixture sklad;
    sklad.name = "Sklad";
    sklad.tables["ZASOBY"] = readFixtureTable(nlohmann::json::parse(R"({
        "columns": [{"name": "ID", "type": "int"}, "Nazev", {"name": "RV", "type": "timestamp"}],
        "rows": [[1, "Šroub 'M8'", "0x00000000000007D1"]]})"));
    sklad.tables["POHYBY"] = readFixtureTable(nlohmann::json::parse(R"({
        "columns": [{"name": "ID", "type": "int"}, {"name": "Verze", "type": "rowversion"}], "rows": []})"));
    // RV here shares only its name with the column in ZASOBY, so the insert that succeeds on this
    // table shows that the type decides, not the name.
    sklad.tables["CENIK"] = readFixtureTable(nlohmann::json::parse(R"({"columns": ["ID", "RV"], "rows": [[1, 2]]})"));
    fixture.databases.push_back(sklad);
    return fixture;
}

TEST_F(WireTest, InsertNamingARowversionColumnFailsWith273)
{
    const standin::ServedFixture served = standin::serveFixture(server, rowversionFixture());
    struct Case {
        const char *sql;
        long error;
    };
    // The order matters: #R_Zasoby is created with a timestamp RV, filled, dropped and created
    // again with a binary(8) RV. The same column list then gives 273 the first time and 0 the
    // second. An error of 0 means success.
    const Case inSklad[] = {
        {"insert into Zasoby (Nazev, RV) values ('x', 0x01)", 273},
        {"INSERT zasoby ( ID,rv) \r\n select ID,RV from Cenik", 273},
        {"insert into Pohyby ([ID], [Verze]) values (1, 2)", 273},
        {"insert into Zasoby (ID, Nazev) values (2, 'y')", 0},
        {"insert into Cenik (ID, RV) values (2, 3)", 0}, // an untyped column is no rowversion
        {"CREATE TABLE #R_Zasoby ( \r\n ID int NOT NULL, Nazev nvarchar(40) NULL, RV timestamp NULL)", 0},
        {"insert into #R_Zasoby ( ID,Nazev,RV) \r\n select ID,Nazev,RV from Zasoby", 273},
        {"insert into #R_Zasoby ( ID,Nazev) \r\n select ID,Nazev from Zasoby", 0},
        {"drop table #R_Zasoby", 0},
        {"CREATE TABLE #R_Zasoby (ID int, RV binary(8))", 0},
        {"insert into #R_Zasoby (ID, RV) select ID, RV from Zasoby", 0}, // the new table has no rowversion
    };
    // One connection runs all the cases, because a # table is visible only to the session that
    // made it.
    auto c = connect("Sklad");
    for (const Case &test : inSklad)
        EXPECT_EQ(errorOf(c->execute(test.sql)), test.error) << test.sql;
    // From a session in master, the bracketed three-part name still has to lead to the table in
    // Sklad.
    auto master = connect();
    auto refused = master->execute("insert into [Sklad].[dbo].[Zasoby] ([Nazev],[RV]) values ('z', default)");
    ASSERT_FALSE(refused);
    EXPECT_EQ(serverNumbers(refused.error().errors), std::vector<long>{273});
    EXPECT_NE(refused.error().message().find("Cannot insert an explicit value into a timestamp column."),
              std::string::npos);
}

} // namespace
} // namespace zuna::test
