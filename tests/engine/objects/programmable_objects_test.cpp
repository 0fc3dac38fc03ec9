// Recording and dropping the programmable objects, with the before scripts in between.
#include "engine/objects/programmable_objects.h"

#include "tests/engine/objects/objects_fixture.h"
#include "tests/engine/transcript.h"

#include <algorithm>

namespace zuna::engine::test {
namespace {

using zuna::test::FakeAnswer;

// The engine reads its record back in this order, and the fake server returns the rows as the test
// lists them. The rows therefore have to be written in the order a real server would deliver.
const std::string kObjectsQuery = "select * from ##Object order by trideni,ID";
const std::string kPiecesQuery = "select * from ##coment ORDER BY ID, colid";
// The 5 follows from recordedVersion(1, "5") in the fixture, so scripts of version 6 are due in
// these tests.
const std::string kBeforeScripts = "select * from Rei_UpdatePred where Verze>5 order by verze,poradi";

// The values are positional. The last one is the kind in two characters, so one-letter kinds carry
// a blank, as in "P ".
FakeAnswer objectRows(std::vector<DbRow> values)
{
    return rows({"Name", "text", "textCreate", "textAlter", "trideni", "ID", "TYPOBJEKTU"}, std::move(values));
}

FakeAnswer scriptRows(std::vector<DbRow> values)
{
    return rows({"Verze", "poradi", "SQLDATABAZEVERZE", "SQLText", "ZMENAVERZE"}, std::move(values));
}

class ProgrammableObjectsTest : public ObjectsTest {
  protected:
    ProgrammableObjectsTest() { recordedVersion(1, "5"); }
};

TEST(ObjectDropStatement, EachKindHasItsDropAndTheNameGoesInBracketQuoted)
{
    // An empty drop means that this kind gets no statement at all, which differs from an empty
    // text.
    struct Case {
        std::string kind;
        std::string name;
        std::optional<std::string> drop;
    };
    // In the identifier a closing bracket is doubled, so "x]" becomes "[x]]". Inside N'...' the
    // quote is doubled as well, which is why the two places differ for the same name. A dot gets
    // no special treatment: "dbo.Účet" stays one name in one pair of brackets.
    const std::vector<Case> cases = {
        {"P ", "P_A", "if Object_ID(N'[P_A]')> 0  drop procedure [P_A]"},
        {"V ", "V_A", "if Object_ID(N'[V_A]')> 0  drop VIEW [V_A]"},
        {"TR", "TR_A", "if Object_ID(N'[TR_A]')> 0  drop trigger [TR_A]"},
        {"FN", "FN_A", "if Object_ID(N'[FN_A]')> 0  drop function [FN_A]"},
        {"IF", "IF_A", "if Object_ID(N'[IF_A]')> 0  drop function [IF_A]"},
        // A crafted name stays one identifier in both places.
        {"P ", "x]; DROP TABLE T09VERZE; --'", "if Object_ID(N'[x]]; DROP TABLE T09VERZE; --'']')> 0  drop procedure [x]]; "
                                               "DROP TABLE T09VERZE; --']"},
        {"P ", "dbo.Účet", "if Object_ID(N'[dbo.Účet]')> 0  drop procedure [dbo.Účet]"},
        {"U ", "T09VERZE", std::nullopt},
        {"TF", "TF_A", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(objectDropStatement(c.kind, c.name), c.drop) << c.kind << " " << c.name;
}

// Functions, views (a definition in two pieces), procedures and triggers in the server's
// order; the before script runs while the record exists, the record goes afterwards.
TEST_F(ProgrammableObjectsTest, RecordsDropsRunsTheBeforeScriptsAndRemovesTheRecord)
{
    // The function has a null trideni, and SQL Server sorts nulls first, so functions lead the
    // list. The text columns are empty because the definitions arrive separately through the
    // pieces query.
    server.onExact(kObjectsQuery, objectRows({{"fn_Daň", "", "", "", std::nullopt, "10", "FN"},
                                              {"V_O'Neil]x", "", "", "", "1", "20", "V "},
                                              {"P_A", "", "", "", "2", "30", "P "},
                                              {"TR_A", "", "", "", "3", "40", "TR"}}));
    // The pieces belong to an object by ID and are put together by colid. The view is cut in the
    // middle of a string literal, right after a blank, so joining must neither add a separator nor
    // trim.
    server.onExact(kPiecesQuery,
                   rows({"ObjectName", "Text", "ID", "colid"},
                        {{"fn_Daň", "CREATE FUNCTION fn_Daň() RETURNS int AS BEGIN RETURN 21 END", "10", "1"},
                         {"V_O'Neil]x", "CREATE VIEW [V_O'Neil]]x] AS SELECT N'Žluťoučký ", "20", "1"},
                         {"V_O'Neil]x", "kůň' AS t", "20", "2"},
                         {"P_A", "CREATE PROCEDURE P_A AS SELECT 1", "30", "1"}}));
    // This script reads ##OBJECT, so it only works while the record still exists.
    server.onExact(kBeforeScripts, scriptRows({{"6", "1", "0", "select count(*) from ##OBJECT", "1"}}));
    server.onExact("select verze FROM T09Verze where PORADI = 1", rows({""}, {{"6"}}));

    // The transcript is set up before the call, so it can take in the whole run. The two long
    // statements are replaced by short labels, which keeps the golden file readable; their text is
    // checked in the next test.
    Transcript transcript(server, t);
    transcript.abbreviate(std::string(objectListStatement()), "##OBJECT statement");
    transcript.abbreviate(std::string(definitionPiecesStatement()), "##coment statement");
    ASSERT_TRUE(TvorbaVsechObjektu(ctx));
    expectGolden("tvorba_vsech_objektu.txt", transcript.text());
    EXPECT_FALSE(ctx.state.FBylaChyba);
}

// The kinds and the exclusions (customer objects of C09180, names beginning with SYS,
// objects shipped with the server) are decided by the server in the statement itself.
TEST_F(ProgrammableObjectsTest, TheRecordTakesTheFiveKindsAndLeavesSysAndCustomerObjectsAlone)
{
    // The fake server does not evaluate SQL, so the selection can only be checked in the text of
    // the statement.
    const std::string list(objectListStatement());
    EXPECT_NE(list.find("and category = 0 and left(name,3) <> 'SYS'  AND NOT EXISTS(SELECT 1 FROM C09180 c80 WHERE "
                        "c80.name = O.NAME)"),
              std::string::npos);
    for (const char *kind : {"'P'", "'V'", "'TR'", "'FN'", "'IF'"})
        EXPECT_NE(list.find(std::string("convert(nchar(2), o.xtype) = ") + kind), std::string::npos) << kind;
    const std::string pieces(definitionPiecesStatement());
    // The exclusion has to stand in both statements, otherwise the definitions of customer objects
    // would be collected although the objects are not listed.
    EXPECT_NE(pieces.find("NOT EXISTS(SELECT 1 FROM C09180 c80 WHERE c80.name = o.NAME)"), std::string::npos);
    // Definitions keep letters outside the database's code page.
    EXPECT_NE(pieces.find("cast(Text as ntext) as Text"), std::string::npos);
}

TEST_F(ProgrammableObjectsTest, DatabaseWithoutObjectsDropsNothingAndStillRunsTheBeforeScripts)
{
    // No answer is set for the object list, so there is nothing to drop, but the script of version
    // 6 is still due.
    server.onExact(kBeforeScripts, scriptRows({{"6", "1", "0", "update T set A = 1", "0"}}));
    ASSERT_TRUE(TvorbaVsechObjektu(ctx));
    const std::vector<std::string> data = dataSql();
    EXPECT_TRUE(std::none_of(data.begin(), data.end(), [](const std::string &s) {
        return s.find("UPDATE ##OBJECT") != std::string::npos || s.find("drop procedure") != std::string::npos;
    }));
    EXPECT_TRUE(sent("update T set A = 1\r\n"));
    // The record is removed by the last statement even when it stayed empty.
    EXPECT_EQ(data.back(), "if object_ID('tempdb..##object')<>0 drop table ##object");
}

// A lost data connection in a before script ends the database's reinstall.
TEST_F(ProgrammableObjectsTest, LostConnectionInABeforeScriptEndsTheDatabase)
{
    // Severity 20 makes SQL Server close the connection, which the fatal answer below reproduces.
    server.onExact(kBeforeScripts, scriptRows({{"6", "1", "0", "raiserror('x', 20, 1) with log", "1"}}));
    server.onExact("raiserror('x', 20, 1) with log\r\n", FakeAnswer::fatal(2745, "Process ID 55 has raised user error"));
    EXPECT_FALSE(TvorbaVsechObjektu(ctx));
    EXPECT_TRUE(ctx.state.FBylaChyba);
    const std::vector<std::string> log = logLines();
    // The line that closes the step is missing, and no version is written either. The script
    // therefore remains due for the next run.
    EXPECT_EQ(std::count(log.begin(), log.end(), "K-Script pred"), 0);
    EXPECT_FALSE(sentStarting(" BEGIN TRAN"));
}

} // namespace
} // namespace zuna::engine::test
