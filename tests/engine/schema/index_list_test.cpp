// The held index list and the drop of the indexes on one column.
#include "engine/schema/index_list.h"

#include "tests/engine/engine_fixture.h"

namespace zuna::engine::test {
namespace {

// Checks how the index list is queried, held in the program and used to drop the indexes on one
// column. Each test loads rows through a scripted answer, calls ZrusIndexNaSloupcich and compares
// the statements sent with the rows left. The held rows and ctx.state.FSeznamZrusindex carry over
// between calls, which is how an index on two columns is dropped just once.
class IndexListTest : public EngineTest {
  protected:
    void holdIndexes(std::vector<DbRow> values)
    {
        server.onExact(IndexList::query(),
                       rows({"idcol", "NAZEV", "TABULKANAZEV", "PORADI", "SLOUPEC"}, std::move(values)));
        engine.ADS_Index.open(ctx);
        // Forgets the list query, so the tests see only the drops.
        server.clearStatements();
    }
};

TEST_F(IndexListTest, QueryUnfoldsSixteenKeyColumnsOfPlainIndexes)
{
    const std::string &sql = IndexList::query();
    EXPECT_TRUE(sql.starts_with("if object_id('tempdb..#SEZNAMINDEXU') is not null drop table #SEZNAMINDEXU\r\n"));
    EXPECT_TRUE(sql.ends_with("SELECT * from #SEZNAMINDEXU"));
    EXPECT_NE(sql.find("identity(int,1,1) as idcol"), std::string::npos);
    EXPECT_NE(sql.find("PORADI=16,SLOUPEC=INDEX_COL(QUOTENAME(SCHEMA_NAME(o.uid))+'.'+QUOTENAME(o.name),i.indid,16)"),
              std::string::npos);
    EXPECT_NE(sql.find(" and INDEX_COL(QUOTENAME(SCHEMA_NAME(o.uid))+'.'+QUOTENAME(o.name),i.indid,16) is not null"),
              std::string::npos);
    EXPECT_EQ(sql.find("i.indid,17)"), std::string::npos);
}

TEST_F(IndexListTest, IndexOfTwoChangedColumnsIsDroppedOnce)
{
    holdIndexes({{"1", "IX_AB", "T", "1", "A"},
                 {"2", "IX_AB", "T", "2", "B"},
                 {"3", "IX_B", "T", "1", "B"},
                 {"4", "IX_U", "U", "1", "B"}});
    ZrusIndexNaSloupcich(ctx, engine, "T", "A");
    // The lower-case name matches column B. IX_B is dropped, IX_AB is skipped because the first
    // call recorded it, and IX_U belongs to another table.
    ZrusIndexNaSloupcich(ctx, engine, "T", "b");
    EXPECT_EQ(dataSql(), (std::vector<std::string>{"drop index [T].[IX_AB]", "drop index [T].[IX_B]"}));
    EXPECT_EQ(ctx.state.FSeznamZrusindex, (std::vector<std::string>{"T.IX_AB", "T.IX_B"}));
    EXPECT_EQ(logLines(), (std::vector<std::string>{"Ruším index IX_AB", "Ruším index IX_B"}));
    // The dropped rows left the list held in the program; the other column's row stays.
    ASSERT_EQ(engine.ADS_Index.rows().size(), 2u);
    EXPECT_EQ(engine.ADS_Index.rows()[0].SLOUPEC, "B");
    EXPECT_EQ(engine.ADS_Index.rows()[0].NAZEV, "IX_AB");
}

TEST_F(IndexListTest, WalksTheColumnsIndexesFromTheLastToTheFirst)
{
    // Order follows the rows, not PORADI: the middle row has the highest position but is dropped
    // second.
    holdIndexes({{"1", "IX_1", "T", "1", "A"}, {"2", "IX_2", "T", "2", "A"}, {"3", "IX_3", "T", "1", "A"}});
    ZrusIndexNaSloupcich(ctx, engine, "T", "A");
    EXPECT_EQ(dataSql(),
              (std::vector<std::string>{"drop index [T].[IX_3]", "drop index [T].[IX_2]", "drop index [T].[IX_1]"}));
    EXPECT_TRUE(engine.ADS_Index.rows().empty());
}

TEST_F(IndexListTest, IndexAlreadyDroppedInThisReinstallIsLeftAlone)
{
    holdIndexes({{"1", "IX_A", "T", "1", "A"}});
    // The entry differs from T.IX_A in case only and still counts as the same index.
    ctx.state.FSeznamZrusindex = {"t.ix_a"};
    ZrusIndexNaSloupcich(ctx, engine, "T", "A");
    EXPECT_TRUE(dataSql().empty());
    // A skipped index keeps its row in the held list.
    EXPECT_EQ(engine.ADS_Index.rows().size(), 1u);
}

TEST_F(IndexListTest, CatalogNamesAreQuotedInTheDrop)
{
    holdIndexes({{"1", "IX]x", "T", "1", "A"}});
    ZrusIndexNaSloupcich(ctx, engine, "T", "A");
    EXPECT_EQ(dataSql(), std::vector<std::string>{"drop index [T].[IX]]x]"});
    // The record of dropped indexes keeps the plain name; brackets are added and doubled for the
    // statement only.
    EXPECT_EQ(ctx.state.FSeznamZrusindex, std::vector<std::string>{"T.IX]x"});
}

} // namespace
} // namespace zuna::engine::test
