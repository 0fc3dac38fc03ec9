// Switching constraints off and on, the drops of one table's constraints, checking.
#include "engine/schema/constraints.h"

#include "foundation/text_util.h"
#include "tests/engine/engine_fixture.h"

namespace zuna::engine::test {
namespace {

using zuna::test::FakeAnswer;

// Plays the server's part for switching constraints off and on, and checks which statements go
// out, on which connection and in which order. The comparing queries go to the install connection,
// while the statements they return run on the data connection. Switching off captures, drops what
// differs, holds the index list and then disables checking. Switching on captures again, creates
// what is missing and then enables checking. Scripted answers are tied to the full query text, so
// these constants must match the engine's SQL character for character.
const std::string kInvalidQuery =
    "SELECT Prikaz = CASE WHEN TYP = 'IX' THEN ' DROP INDEX '+QUOTENAME(TABULKANAZEV)+'.'+QUOTENAME(NAZEV)\r\n"
    "               ELSE ' ALTER TABLE '+QUOTENAME(TABULKANAZEV)+' DROP CONSTRAINT '+QUOTENAME(NAZEV)\r\n"
    " END,NAZEV,TABULKANAZEV  FROM rei_Constraints_data CD where not exists(select 1 FROM rei_Constraints C where "
    "C.NAZEV = CD.NAZEV and C.TYP=CD.TYP and C.SQLPRIKAZ = CD.SQLPRIKAZ)  order by PORADI desc ";
// Only name and type are compared here, while the query above also compares SQLPRIKAZ. A
// constraint whose text changed is therefore listed for dropping, and counts as missing only after
// it was dropped and the capture was taken again.
const std::string kMissingQuery =
    "SELECT Prikaz = SQLPRIKAZ,NAZEV,TABULKANAZEV   FROM rei_Constraints CD where not exists(select 1 FROM "
    "REI_CONSTRAINTS_DATA C where C.NAZEV = CD.NAZEV and C.TYP=CD.TYP )  order by PORADI ";
const std::string kNoCheckAll = "EXEC sp_msforeachtable \"ALTER TABLE ? NOCHECK CONSTRAINT all\"";
// CHECK without WITH CHECK turns the constraints on for later changes and does not validate the
// rows already stored.
const std::string kCheckAll = "EXEC sp_msforeachtable \"ALTER TABLE ? CHECK CONSTRAINT all\"";

class ConstraintsTest : public EngineTest {};

// The server picks the captured objects without an exact match, foreign keys first;
// the program drops them in the order given and then holds the index list.
TEST_F(ConstraintsTest, SwitchOffCapturesDropsWhatDiffersHoldsTheIndexListAndDisablesChecking)
{
    // FK_A_B comes before PK_B because SQL Server refuses to drop a key that a foreign key still
    // references.
    server.onExact(kInvalidQuery, rows({"Prikaz", "NAZEV", "TABULKANAZEV"},
                                       {{" ALTER TABLE [A] DROP CONSTRAINT [FK_A_B]", "FK_A_B", "A"},
                                        {" ALTER TABLE [B] DROP CONSTRAINT [PK_B]", "PK_B", "B"},
                                        {" DROP INDEX [A].[IX_A]", "IX_A", "A"}}));
    // The list has one row per key column, so the two-column index IX_A takes two rows, with
    // PORADI 1 and 2.
    server.onExact(IndexList::query(), rows({"idcol", "NAZEV", "TABULKANAZEV", "PORADI", "SLOUPEC"},
                                            {{"1", "IX_A", "A", "1", "X"}, {"2", "IX_A", "A", "2", "Y"}}));

    VypniConstraints(ctx, engine);

    const std::vector<std::string> data = dataSql();
    // Six statements: the capture, three drops, the index list and the NOCHECK for all tables.
    ASSERT_EQ(data.size(), 6u);
    EXPECT_TRUE(startsWith(data[0], "DELETE [ZIVUZ_INSTALC] ..[REI_CONSTRAINTS_Data]"));
    EXPECT_EQ(std::vector<std::string>(data.begin() + 1, data.end()),
              (std::vector<std::string>{" ALTER TABLE [A] DROP CONSTRAINT [FK_A_B]",
                                        " ALTER TABLE [B] DROP CONSTRAINT [PK_B]", " DROP INDEX [A].[IX_A]",
                                        IndexList::query(), kNoCheckAll}));
    EXPECT_EQ(installSql(), std::vector<std::string>{kInvalidQuery});
    // Dropped indexes are logged with the word constraint too. Reading the index list and
    // disabling checking add no log line.
    EXPECT_EQ(logLines(),
              (std::vector<std::string>{"Z-Natažení constraint", "K-Natažení constraint", "Z-VymazNeplatneConstraints",
                                        "Ruším constraint FK_A_B na tabulce A", "Ruším constraint PK_B na tabulce B",
                                        "Ruším constraint IX_A na tabulce A", "K-VymazNeplatneConstraints"}));
    ASSERT_EQ(engine.ADS_Index.rows().size(), 2u);
    EXPECT_EQ(engine.ADS_Index.rows()[1].SLOUPEC, "Y");
    // The server's text "2" arrives as a number, so the position can be compared as an integer.
    EXPECT_EQ(engine.ADS_Index.rows()[1].PORADI, 2);
}

TEST_F(ConstraintsTest, FailingDropIsReportedAndTheNextOneRuns)
{
    server.onExact(kInvalidQuery, rows({"Prikaz", "NAZEV", "TABULKANAZEV"}, {{" DROP INDEX [A].[IX_1]", "IX_1", "A"},
                                                                             {" DROP INDEX [A].[IX_2]", "IX_2", "A"}}));
    server.onExact(" DROP INDEX [A].[IX_1]", FakeAnswer::error(3701, "Cannot drop the index"));
    // Called directly, without the capture that VypniConstraints runs first, so the data
    // connection sees nothing but the drops.
    VymazNeplatneConstraints(ctx);
    EXPECT_EQ(dataSql(), (std::vector<std::string>{" DROP INDEX [A].[IX_1]", " DROP INDEX [A].[IX_2]"}));
    EXPECT_TRUE(ctx.state.FBylaChyba);
}

TEST_F(ConstraintsTest, UnreadableListsLeaveNothingToWalk)
{
    server.onExact(kInvalidQuery, FakeAnswer::error(208, "Invalid object name 'rei_Constraints_data'"));
    server.onExact(IndexList::query(), FakeAnswer::error(208, "Invalid object name 'sysindexes'"));
    VypniConstraints(ctx, engine);
    const std::vector<std::string> data = dataSql();
    // The capture, the index list and the NOCHECK remain. A list that fails to open yields no
    // rows, so no drop is sent, yet the later steps still run.
    ASSERT_EQ(data.size(), 3u);
    EXPECT_EQ(data[1], IndexList::query());
    EXPECT_EQ(data[2], kNoCheckAll);
    EXPECT_TRUE(engine.ADS_Index.rows().empty());
}

// Missing targets come in creation order: indexes, keys, checks, foreign keys and defaults.
TEST_F(ConstraintsTest, SwitchOnCapturesCreatesMissingTargetsInOrderAndEnablesChecking)
{
    // These texts follow the forms that the capture command builds, including the double space
    // where the UNIQUE or clustered word is empty: 'CREATE ' + '' + ' INDEX '. They must reach the
    // server unchanged, line breaks included.
    const std::string index = "CREATE  INDEX IX_A ON A(X) ON [PRIMARY]";
    const std::string key =
        "ALTER TABLE B ADD CONSTRAINT PK_B PRIMARY KEY  CLUSTERED \r\n        (ID\r\n        ) ON [PRIMARY] ";
    const std::string foreign =
        "ALTER TABLE A ADD CONSTRAINT FK_A_B FOREIGN KEY \r\n        (B_ID) REFERENCES B ( ID)  ";
    server.onExact(kMissingQuery, rows({"Prikaz", "NAZEV", "TABULKANAZEV"},
                                       {{index, "IX_A", "A"}, {key, "PK_B", "B"}, {foreign, "FK_A_B", "A"}}));

    ZapniConstraints(ctx);

    const std::vector<std::string> data = dataSql();
    // Five statements: the capture, three creations and the CHECK for all tables. The capture has
    // to come first, because the missing targets are found by comparing with its result.
    ASSERT_EQ(data.size(), 5u);
    EXPECT_TRUE(startsWith(data[0], "DELETE [ZIVUZ_INSTALC] ..[REI_CONSTRAINTS_Data]"));
    EXPECT_EQ(std::vector<std::string>(data.begin() + 1, data.end()),
              (std::vector<std::string>{index, key, foreign, kCheckAll}));
    EXPECT_EQ(installSql(), std::vector<std::string>{kMissingQuery});
    EXPECT_EQ(logLines(), (std::vector<std::string>{
                              "Z-Natažení constraint", "K-Natažení constraint", "Zakládám constraint IX_A na tabulce A",
                              "Zakládám constraint PK_B na tabulce B", "Zakládám constraint FK_A_B na tabulce A"}));
}

TEST_F(ConstraintsTest, TableWithoutConstraintsRunsTheThreeStepsWithoutAnyDrop)
{
    // With no scripted answers both list queries return nothing, which leaves the procedure call
    // and the two lists as the whole exchange.
    ZrusConstraintTabulka(ctx, "T");
    EXPECT_EQ(dataSql(), (std::vector<std::string>{"exec sp_MSdropconstraints N'T'", referencingForeignKeysQuery("N'T'"),
                                                   leftConstraintsQuery("N'T'")}));
    EXPECT_EQ(logLines(), std::vector<std::string>{"Ruším constraint nad tabulkou T"});
}

// Names go in as Unicode literals: a letter outside the database's code page still matches.
TEST_F(ConstraintsTest, DropsReferencingForeignKeysAndWhatTheProcedureLeft)
{
    // Inside the N'...' literal the apostrophe is doubled, so O'Neil becomes O''Neil. Inside
    // square brackets it stays single, as the expected ALTER TABLE below shows.
    server.onExact(referencingForeignKeysQuery("N'Žluťoučký O''Neil'"),
                   rows({""}, {{"ALTER TABLE [dbo].[X] DROP CONSTRAINT [FK_X]"}}));
    server.onExact(leftConstraintsQuery("N'Žluťoučký O''Neil'"),
                   rows({""}, {{"ALTER TABLE [Žluťoučký O'Neil]  DROP CONSTRAINT [CK_1]"}}));
    ZrusConstraintTabulka(ctx, "Žluťoučký O'Neil");
    // Each list is worked off before the next is read: the foreign key of the other table is
    // dropped before the query for leftover constraints runs.
    EXPECT_EQ(dataSql(), (std::vector<std::string>{"exec sp_MSdropconstraints N'Žluťoučký O''Neil'",
                                                   referencingForeignKeysQuery("N'Žluťoučký O''Neil'"),
                                                   "ALTER TABLE [dbo].[X] DROP CONSTRAINT [FK_X]",
                                                   leftConstraintsQuery("N'Žluťoučký O''Neil'"),
                                                   "ALTER TABLE [Žluťoučký O'Neil]  DROP CONSTRAINT [CK_1]"}));
    // The drop of a leftover constraint is logged with its full statement, the drop of a
    // referencing foreign key is not.
    EXPECT_EQ(logLines(), (std::vector<std::string>{"Ruším constraint nad tabulkou Žluťoučký O'Neil",
                                                    "ALTER TABLE [Žluťoučký O'Neil]  DROP CONSTRAINT [CK_1]"}));
}

TEST_F(ConstraintsTest, CheckingIsSwitchedTableByTableWithQuotedNames)
{
    const std::string tables = "select Name,xtype from sysobjects where (XTYPE = 'U') ";
    // The second name holds a closing bracket, which must be doubled: a]b becomes [a]]b].
    server.onExact(tables, rows({"Name", "xtype"}, {{"T09VERZE", "U"}, {"a]b", "U"}}));
    NoCheckConstrainst(ctx);
    CheckConstrainst(ctx);
    // The table list appears twice because each of the two calls reads it afresh.
    EXPECT_EQ(dataSql(), (std::vector<std::string>{tables, "ALTER TABLE [T09VERZE] nocheck constraint all",
                                                   "ALTER TABLE [a]]b] nocheck constraint all", tables,
                                                   "ALTER TABLE [T09VERZE] check constraint all",
                                                   "ALTER TABLE [a]]b] check constraint all"}));
}

} // namespace
} // namespace zuna::engine::test
