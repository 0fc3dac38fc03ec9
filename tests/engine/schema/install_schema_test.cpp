// The held column description: read once, looked up without going to the server.
#include "engine/schema/install_schema.h"

#include "tests/engine/engine_fixture.h"

#include <algorithm>

namespace zuna::engine::test {
namespace {

using zuna::test::FakeAnswer;

// Checks the column description as the engine holds it: the fixture binds the engine's own
// ADS_CreateTable, describe sets the rows the server will answer, and ensureOpen has to run before
// the lookups find anything.
class InstallSchemaTest : public EngineTest {
  protected:
    InstallSchema &schema = engine.ADS_CreateTable;
};

TEST_F(InstallSchemaTest, ReadsTheDescriptionOnceOnTheInstallConnection)
{
    describe(
        {column("T", "A"), column("T", "B").typed("nvarchar", 50).nullable().withDefault("('')"), column("U", "Z")});
    ASSERT_TRUE(schema.ensureOpen(ctx));
    // A second read here would put kQuery into installSql twice and fail the next check.
    ASSERT_TRUE(schema.ensureOpen(ctx));
    EXPECT_EQ(installSql(), std::vector<std::string>{std::string(InstallSchema::kQuery)});
    EXPECT_TRUE(dataSql().empty());

    // Lookup ignores case, while the row found keeps the description's own spelling.
    const ColumnDescription *b = schema.column("t", "b");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->COL_NAME, "B");
    EXPECT_EQ(b->COL_TYPENAME, "nvarchar");
    EXPECT_EQ(b->COL_PREC, 50);
    EXPECT_TRUE(b->COL_NULL);
    EXPECT_EQ(b->DEFAULTTEXT, "('')");
    // A missing default is an empty optional, distinct from B's default text ('').
    EXPECT_FALSE(schema.column("T", "A")->DEFAULTTEXT.has_value());
    EXPECT_EQ(schema.column("T", "Z"), nullptr);
    EXPECT_EQ(schema.tableName("u"), "U");
    EXPECT_FALSE(schema.tableName("V").has_value());
}

TEST_F(InstallSchemaTest, KeepsTheServersRowOrderWithinATable)
{
    // U's row splits T's rows: T must still give C, A, B, neither sorted nor mixed.
    describe({column("T", "C"), column("U", "X"), column("T", "A"), column("T", "B")});
    schema.ensureOpen(ctx);
    std::vector<std::string> names;
    for (const ColumnDescription *row : schema.table("T"))
        names.push_back(row->COL_NAME);
    EXPECT_EQ(names, (std::vector<std::string>{"C", "A", "B"}));
    EXPECT_TRUE(schema.table("V").empty());
}

TEST_F(InstallSchemaTest, UnreadableDescriptionIsReadAgainAtTheNextUse)
{
    describe({column("T", "A")});
    // The error answers one read only; a failed read must not count as an open, empty description.
    server.onExact(std::string(InstallSchema::kQuery), FakeAnswer::error(208, "Invalid object name 'REI_SLOUPCE'"), 1);
    EXPECT_FALSE(schema.ensureOpen(ctx));
    EXPECT_TRUE(schema.table("T").empty());
    EXPECT_TRUE(schema.ensureOpen(ctx));
    EXPECT_EQ(schema.table("T").size(), 1u);
    const auto sql = installSql();
    EXPECT_EQ(std::count(sql.begin(), sql.end(), std::string(InstallSchema::kQuery)), 2);
}

} // namespace
} // namespace zuna::engine::test
