// Sample tables: the actions with their conditions, the version rule, one transaction per
// table, and the "Jen tabulky" load.
#include "engine/objects/sample_tables.h"

#include "tests/engine/objects/objects_fixture.h"
#include "tests/engine/transcript.h"

#include <algorithm>

namespace zuna::engine::test {
namespace {

using zuna::test::FakeAnswer;
using namespace std::chrono;

// The values are positional. VERZE is text and may be null, as the row of T_I shows.
FakeAnswer sampleRows(std::vector<DbRow> values)
{
    return rows({"TABLENAME", "PORADI", "AKCE", "PODMINKA", "SKRIPT", "VERZE"}, std::move(values));
}

// A fixed clock and a known recorded version make the version statement predictable down to its
// text. Rows are measured against version 5 unless a test replaces the answer.
class SampleTablesTest : public ObjectsTest {
  protected:
    SampleTablesTest()
    {
        t.clock.wall = sys_days(2026y / March / 15) + 12h;
        recordedVersion(4, "5");
    }

    // Needed for each table that is to be loaded. A table without this answer counts as missing
    // from the product database, which the test with "Chybi" relies on.
    void columnsOf(const std::string &table, std::vector<DbRow> names)
    {
        server.onExact(insertableColumnsQuery(table), rows({"name"}, std::move(names)));
    }
};

// D with a condition deletes only, S only runs its script, I only inserts, any other
// letter replaces in one transaction; REI_AKTMODULY's copy has no prefix; rows of an
// earlier version are skipped and the highest applied version is recorded.
TEST_F(SampleTablesTest, ActionsWithConditionsAndTheVersionRule)
{
    // With 5 recorded, T_Old at version 5 is skipped, while T_D at 7 and the table at 6 are due. A
    // version of 0 is loaded regardless of the recorded one. The last name carries a trailing
    // blank, but its columns are registered without it, so the name has to be trimmed before use.
    server.onExact(std::string(sampleTableQuery()),
                   sampleRows({{"T_D", "1", "D", "T_D.A = 1", "", "7"},
                               {"T_Old", "2", "X", "", "", "5"},
                               {"T_S", "3", "S", "", "exec PoTabulce", "0"},
                               {"T_I", "4", "I", "", "", std::nullopt},
                               {"Účty ]x", "5", "X", "[Účty ]]x].Druh = N'Ž'", "", "6"},
                               {"REI_AKTMODULY ", "6", "A", "", "", "0"}}));
    columnsOf("T_D", {{"A"}});
    columnsOf("T_I", {{"A"}, {"B"}});
    columnsOf("Účty ]x", {{"Druh"}, {"Název"}});
    columnsOf("REI_AKTMODULY", {{"soubor"}, {"DATUMCOMPILACE"}});
    // Another name than the ZIVUZ_INSTALC in the next test, so the golden text shows that the
    // source database is taken from the state.
    ctx.state.FNAZEVINSTAL = "ZIVUZ_INSTALC2";

    Transcript transcript(server, t);
    ASSERT_TRUE(VzoroveTabulky(ctx, true));
    expectGolden("vzorove_tabulky.txt", transcript.text());
    EXPECT_FALSE(ctx.state.FBylaChyba);
}

// A failing insert (here the copy is missing) rolls the delete back: the old rows stay.
TEST_F(SampleTablesTest, FailingInsertKeepsTheOldRows)
{
    server.onExact(std::string(sampleTableQuery()), sampleRows({{"REI_AKTMODULY", "1", "A", "", "", "0"}}));
    columnsOf("REI_AKTMODULY", {{"soubor"}});
    // The copy gets the table's own name as its alias. A condition written with the table name,
    // such as "[Účty ]]x].Druh", then works in this select as well as in the delete.
    const std::string insert =
        "insert into [REI_AKTMODULY] ( [soubor]) \r\n select [soubor] from [ZIVUZ_INSTALC]..[REI_AKTMODULY] as "
        "[REI_AKTMODULY] ";
    server.onExact(insert, FakeAnswer::error(208, "Invalid object name 'ZIVUZ_INSTALC..REI_AKTMODULY'."));
    // A table that fails does not end the step: the call returns true, and the error shows only in
    // FBylaChyba.
    ASSERT_TRUE(VzoroveTabulky(ctx, true));
    const std::vector<std::string> data = dataSql();
    const auto begin = std::find(data.begin(), data.end(), "<BEGIN>");
    ASSERT_NE(begin, data.end());
    // The delete and the insert stand in one transaction, and the rollback follows the failed
    // insert directly. Without it the table would be left empty.
    EXPECT_EQ(std::vector<std::string>(begin, begin + 4),
              (std::vector<std::string>{"<BEGIN>", "delete FROM [REI_AKTMODULY] ", insert, "<ROLLBACK>"}));
    EXPECT_EQ(std::count(data.begin(), data.end(), "<COMMIT>"), 0);
    EXPECT_TRUE(ctx.state.FBylaChyba);
}

TEST_F(SampleTablesTest, TableMissingFromTheProductDatabaseIsReportedAndSkipped)
{
    // "Chybi" gets no columns and comes first, so the delete of T_D shows that the loop goes on
    // after the error.
    server.onExact(std::string(sampleTableQuery()),
                   sampleRows({{"Chybi", "1", "X", "", "exec Skript", "0"}, {"T_D", "2", "D", "", "", "0"}}));
    columnsOf("T_D", {{"A"}});
    ASSERT_TRUE(VzoroveTabulky(ctx, true));
    EXPECT_TRUE(ctx.state.FBylaChyba);
    EXPECT_FALSE(sentStarting("delete FROM [Chybi]"));
    EXPECT_TRUE(sent("delete FROM [T_D] "));
}

// Without the recorded version every row would be loaded again; the after scripts keep
// their own version and still run.
TEST_F(SampleTablesTest, UnreadableVersionLoadsNothingAndRecordsNothing)
{
    server.onExact(versionQuery(4), FakeAnswer::error(208, "Invalid object name 'T09Verze'."));
    server.onExact(std::string(sampleTableQuery()), sampleRows({{"T_D", "1", "D", "", "", "0"}}));
    // The after scripts go by kind 2 and not by the unreadable kind 4. The 1 set here reappears as
    // "Verze>1" in the query below.
    recordedVersion(2, "1");
    ASSERT_TRUE(VzoroveTabulky(ctx, false));
    EXPECT_FALSE(sentStarting("delete FROM"));
    // No version may be written: recording one without having loaded the rows would make them look
    // applied.
    EXPECT_FALSE(sentStarting(" BEGIN TRAN"));
    EXPECT_TRUE(sent("select * from Rei_UpdatePo where Verze>1 order by verze,poradi"));
    EXPECT_TRUE(ctx.state.FBylaChyba);
}

TEST_F(SampleTablesTest, VersionIsWrittenAlsoWhenNoRowIsDue)
{
    ASSERT_TRUE(VzoroveTabulky(ctx, true));
    EXPECT_TRUE(sentStarting(" BEGIN TRAN \r\n delete from t09verze where poradi =4\r\n"));
    // No sample row is given, so the old version 5 is written back, with the date 20260315 from
    // the fixed clock.
    EXPECT_TRUE(sent(" BEGIN TRAN \r\n delete from t09verze where poradi =4\r\n IF @@ERROR <> 0 ROLLBACK TRAN \r\n"
                     " insert into t09verze(verze, datum,poradi) \r\n values( 5 , cast('20260315' as Datetime)  ,4\r\n)"
                     " IF @@ERROR <> 0 ROLLBACK TRAN \r\n COMMIT TRAN "));
}

// JenTabulky connects to each chosen database by itself, so the state needs a server and a login
// in addition to the sample rows.
class JenTabulkyTest : public SampleTablesTest {
  protected:
    JenTabulkyTest()
    {
        ctx.state.FServer = "srv";
        ctx.state.FJmeno = "sa";
        ctx.state.FPassword = "x";
        server.onExact(std::string(sampleTableQuery()), sampleRows({{"T_D", "1", "D", "", "", "0"}}));
        columnsOf("T_D", {{"A"}});
    }
};

TEST_F(JenTabulkyTest, EntryBeginningWithNovaIsLeftAloneAndTheOthersAreLoaded)
{
    JenTabulky(ctx, {"Nová databáze", "zIvuz_B"});
    ASSERT_EQ(t.ui.messages.size(), 1u);
    EXPECT_EQ(t.ui.messages[0].text, "Ještě nejsou vytvořeny vzorové databáze, nelze je nahrávat ");
    EXPECT_EQ(ctx.state.FRei_databaze, "zIvuz_B");
    // Collects the database in which each delete ran. This proves that the load went to zIvuz_B,
    // and only there, which the text of the statement alone cannot show.
    std::vector<std::string> databases;
    for (const auto &s : server.statements())
        if (s.sql == "delete FROM [T_D] ")
            databases.push_back(s.database);
    EXPECT_EQ(databases, std::vector<std::string>{"zIvuz_B"});
    EXPECT_TRUE(sent("select Name,xtype from sysobjects where (XTYPE = 'U') "));
    EXPECT_EQ(t.ui.statuses.front(), " Začátek instalace");
}

TEST_F(JenTabulkyTest, WithoutAnInstallDatabaseNothingIsLoaded)
{
    ctx.state.ADC_INSTAL->close();
    // Comes after the setup, so the empty list below speaks only of JenTabulky.
    server.clearStatements();
    JenTabulky(ctx, {"zIvuz_B"});
    ASSERT_EQ(t.ui.messages.size(), 1u);
    EXPECT_TRUE(server.sqlTexts().empty());
}

TEST_F(JenTabulkyTest, DatabaseThatCannotBeConnectedIsSkippedNeverLoadedIntoThePreviousOne)
{
    // Refused only now, because the fixture's own connections must open first. The connection to
    // the earlier database exists at this point, and a delete sent through it would hit the wrong
    // tables.
    server.refuseLogin({DbError{"Cannot open database \"zIvuz_C\" requested by the login.", 4060, "42000"}});
    server.clearStatements();
    JenTabulky(ctx, {"zIvuz_C"});
    EXPECT_FALSE(sentStarting("delete FROM"));
    EXPECT_TRUE(ctx.state.FBylaChyba);
}

} // namespace
} // namespace zuna::engine::test
