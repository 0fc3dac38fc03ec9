// Version scripts: the version table's normalisation, the level rule, the version record
// and its check, failures that keep a version from being recorded.
#include "engine/objects/version_scripts.h"

#include "tests/engine/objects/objects_fixture.h"

#include <algorithm>

namespace zuna::engine::test {
namespace {

using zuna::test::FakeAnswer;
using namespace std::chrono;

// A row whose PORADI is NULL or 0 becomes kind 2. The text is compared byte for byte with what was
// sent, so even the trailing space counts.
const std::string kOldRowsToKind2 = "UPDATE T09VERZE SET PORADI = 2 WHERE ISNULL(PORADI,0) = 0 ";
// Each SELECT yields a row only when its kind is absent, copying the version of an existing row.
// With a lone row (11, kind 2), kinds 1 and 3 are added, also at 11; an empty table stays empty
// because TOP 1 finds nothing to copy.
const std::string kMissingKinds =
    " INSERT INTO T09VERZE (verze,datum,poradi)  SELECT top 1 verze,datum,1 from T09Verze where not exists (select 1 "
    "FROm T09VERZE WHERE poradi = 1)  union all  SELECT top 1 verze,datum,2 from T09Verze where not exists (select 1 "
    "FROm T09VERZE WHERE poradi = 2)  union all  SELECT top 1 verze,datum,3 from T09Verze where not exists (select 1 "
    "FROm T09VERZE WHERE poradi = 3) ";

// The column order must match the literals below: version, order within the version, lowest level
// ("0" or NULL for no limit), text, and a flag whose "1" makes the row record its version.
FakeAnswer scriptRows(std::vector<DbRow> values)
{
    return rows({"Verze", "poradi", "SQLDATABAZEVERZE", "SQLText", "ZMENAVERZE"}, std::move(values));
}

// The exact batch expected for a version record: the kind's old row is deleted and a new one
// inserted in one transaction. The date is the day of the fixture's clock, so changing that clock
// means changing 20260315 here too.
std::string record(int kind, int version)
{
    const std::string k = std::to_string(kind);
    return " BEGIN TRAN \r\n delete from t09verze where poradi =" + k +
           "\r\n IF @@ERROR <> 0 ROLLBACK TRAN \r\n insert into t09verze(verze, datum,poradi) \r\n values( " +
           std::to_string(version) + " , cast('20260315' as Datetime)  ," + k +
           "\r\n) IF @@ERROR <> 0 ROLLBACK TRAN \r\n COMMIT TRAN ";
}

std::string check(int kind)
{
    return "select verze FROM T09Verze where PORADI = " + std::to_string(kind);
}

class VersionScriptsTest : public ObjectsTest {
  protected:
    VersionScriptsTest()
    {
        // Midday, so that the local day is 15 March 2026 in every time zone the tests run in.
        t.clock.wall = sys_days(2026y / March / 15) + 12h;
    }

    // The recorded version reads back as written.
    void recordsTakeEffect(int kind, const std::string &version)
    {
        // Answers the read-back that follows the record. A different version in this answer counts
        // as a failed write, as RecordThatDoesNotTakeEffectIsReported shows.
        server.onExact(check(kind), rows({"verze"}, {{version}}));
    }
};

// The argument is a day count from 30 December 1899 with the time as its fraction, which is cut
// off, not rounded: 46096.9 is still 15 March 2026. From 401769, which is 1 January 3000, the
// result stays at that day, so 2958465 gives the same text.
TEST(PrevodDatumuSQL, CastsTheDayUpToTheYear3000AndGivesMinusTwoFromZeroDown)
{
    struct Case {
        double x;
        std::string sql;
    };
    const std::vector<Case> cases = {
        {-5, "-2 "},
        {0, "-2 "},
        {0.25, "cast('18991230' as Datetime) "},
        {2.75, "cast('19000101' as Datetime) "},
        {46096.9, "cast('20260315' as Datetime) "},
        {401768.99, "cast('29991231' as Datetime) "},
        {401769, "cast('30000101' as Datetime) "},
        {2958465, "cast('30000101' as Datetime) "},
    };
    for (const Case &c : cases)
        EXPECT_EQ(_PrevodDatumuSQL(c.x), c.sql) << c.x;
}

// The old row becomes kind 2, missing kinds are copied from it; the script of level 130 is
// skipped on a level-120 database and still records its version; scripts run in the
// server's version-then-poradi order.
TEST_F(VersionScriptsTest, NormalisesRunsInOrderAndTheLevelSkipStillRecordsTheVersion)
{
    server.onExact(kLevelQuery, rows({"compatibility_level"}, {{"120"}}));
    recordedVersion(2, "11");
    const std::string scripts = "select * from Rei_UpdatePo where Verze>11 order by verze,poradi";
    server.onExact(scripts, scriptRows({{"12", "1", "0", "update A set X = 1", "0"},
                                        {"12", "2", std::nullopt, "update B set X = 2", "0"},
                                        {"12", "3", "130", "ALTER DATABASE CURRENT SET X", "1"}}));
    recordsTakeEffect(2, "12");

    // 67 and 71 are the progress bounds. (71 - 67) / 3 rows is a step of 1.33, so the two scripts
    // that run report 68.33 as 68 and 69.67 as 70; the skipped third row reports no 71.
    ASSERT_TRUE(RunScript(ctx, 2, 67, 71));

    EXPECT_EQ(installSql(), std::vector<std::string>{scripts});
    // Full order on the data connection: level, normalisation, recorded version, then each script
    // followed by the open-transaction query. The ALTER is absent, as 130 exceeds 120, yet its row
    // carries the flag, so version 12 is written and read back once.
    EXPECT_EQ(dataSql(), (std::vector<std::string>{kLevelQuery, kOldRowsToKind2, kMissingKinds, versionQuery(2),
                                                   "update A set X = 1\r\n", "SELECT @@TRANCOUNT", "update B set X = 2\r\n",
                                                   "SELECT @@TRANCOUNT", record(2, 12), check(2)}));
    EXPECT_EQ(t.ui.progress, (std::vector<int>{68, 70}));
    EXPECT_FALSE(ctx.state.FBylaChyba);
    const std::vector<std::string> log = logLines();
    EXPECT_EQ(log.front(), "Zjistil jsem cislo verze scriptu po11 level databáze 120");
    EXPECT_EQ(log[1], "Spouštím script scriptu po verze 12");
}

TEST_F(VersionScriptsTest, SinglePendingScriptMovesTheProgressFromStartToEndInOneStep)
{
    recordedVersion(3, "4");
    // Kind 3 reads Rei_UpdateKonec; kind 1 uses Rei_UpdatePred and kind 2 Rei_UpdatePo. The lower
    // bound is the recorded version, exclusive.
    server.onExact("select * from Rei_UpdateKonec where Verze>4 order by verze,poradi",
                   scriptRows({{"5", "1", "0", "exec X", "1"}}));
    recordsTakeEffect(3, "5");
    ASSERT_TRUE(RunScript(ctx, 3, 96, 99));
    EXPECT_EQ(t.ui.progress, std::vector<int>{99});
    EXPECT_EQ(t.ui.statuses, (std::vector<std::string>{" Spuštění scriptu konec", " Spuštění scriptu konec 5"}));
}

// A failed script records nothing; the next row still runs and records its own version.
TEST_F(VersionScriptsTest, FailedScriptKeepsItsVersionAndALaterRowRecordsItsOwn)
{
    recordedVersion(1, "7");
    // GO splits the text into batches, so "bad sql" is sent alone and can be made to fail on its
    // own. Version 9 has no text at all and still counts as a row that records.
    server.onExact("select * from Rei_UpdatePred where Verze>7 order by verze,poradi",
                   scriptRows({{"8", "1", "0", "update A set X = 1\r\nGO\r\nbad sql", "1"},
                               {"9", "1", "0", "", "1"}}));
    server.onExact("bad sql\r\n", FakeAnswer::error(102, "Incorrect syntax near 'sql'."));
    recordsTakeEffect(1, "9");
    ASSERT_TRUE(RunScript(ctx, 1, 31, 34));
    EXPECT_FALSE(sent(record(1, 8)));
    EXPECT_TRUE(sent(record(1, 9)));
    EXPECT_TRUE(ctx.state.FBylaChyba);
}

TEST_F(VersionScriptsTest, RecordThatDoesNotTakeEffectIsReported)
{
    recordedVersion(2, "3");
    server.onExact("select * from Rei_UpdatePo where Verze>3 order by verze,poradi",
                   scriptRows({{"4", "1", "0", "", "1"}}));
    // The read-back still gives 3 after 4 was written, which is the only thing wrong in this run
    // because the script text is empty.
    server.onExact(check(2), rows({"verze"}, {{"3"}}));
    ASSERT_TRUE(RunScript(ctx, 2, 67, 71));
    EXPECT_TRUE(ctx.state.FBylaChyba);
    EXPECT_EQ(ctx.state.FBylaChybaText, "Chyba při zápisu logu Chybný zápis do T09Verze ");
    const std::vector<std::string> log = logLines();
    EXPECT_NE(std::find(log.begin(), log.end(), "Spoustim script " + record(2, 4)), log.end());
}

// Without the recorded version the whole history of the kind would be replayed.
TEST_F(VersionScriptsTest, UnreadableVersionRunsNothingAndIsReported)
{
    server.onExact(versionQuery(3), FakeAnswer::error(208, "Invalid object name 'T09Verze'."));
    ASSERT_TRUE(RunScript(ctx, 3, 96, 99));
    EXPECT_TRUE(installSql().empty());
    EXPECT_FALSE(sentStarting(" BEGIN TRAN"));
    EXPECT_TRUE(ctx.state.FBylaChyba);
    // The failed read is the run's first error; the refusal to go on is reported after it.
    const std::vector<std::string> log = logLines();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string &line) {
        return line.find("Nelze zjistit číslo verze scriptu konec") != std::string::npos;
    }));
}

TEST_F(VersionScriptsTest, UnreadableLevelRunsNothingSoNoSkippedScriptRecordsItsVersion)
{
    server.onExact(kLevelQuery, FakeAnswer::error(229, "The SELECT permission was denied"));
    recordedVersion(2, "3");
    ASSERT_TRUE(RunScript(ctx, 2, 67, 71));
    EXPECT_TRUE(installSql().empty());
    EXPECT_TRUE(ctx.state.FBylaChyba);
}

TEST_F(VersionScriptsTest, ScriptTableThatCannotBeOpenedLeavesNothingToRun)
{
    recordedVersion(2, "3");
    server.onExact("select * from Rei_UpdatePo where Verze>3 order by verze,poradi",
                   FakeAnswer::error(208, "Invalid object name 'Rei_UpdatePo'."));
    // The result is true after failures too; the tests around this one read them from FBylaChyba.
    ASSERT_TRUE(RunScript(ctx, 2, 67, 71));
    EXPECT_FALSE(sentStarting(" BEGIN TRAN"));
}

// BEGIN TRAN without COMMIT (XACT_ABORT off and a failing statement after it): the rest of
// the reinstall must not run inside that transaction.
TEST_F(VersionScriptsTest, TransactionLeftOpenByAScriptIsRolledBackReportedAndRecordsNothing)
{
    recordedVersion(2, "3");
    server.onExact("select * from Rei_UpdatePo where Verze>3 order by verze,poradi",
                   scriptRows({{"4", "1", "0", "BEGIN TRAN\r\nupdate A set X = 1", "1"}}));
    server.onExact("SELECT @@TRANCOUNT", rows({""}, {{"1"}}), 1);
    // A recorded version would read back correctly here, so the missing record below points to the
    // open transaction and not to a failed check.
    recordsTakeEffect(2, "4");
    ASSERT_TRUE(RunScript(ctx, 2, 67, 71));
    const std::vector<std::string> data = dataSql();
    const auto at = std::find(data.begin(), data.end(), "SELECT @@TRANCOUNT");
    ASSERT_NE(at, data.end());
    // Both guards must precede the dereference below: the rollback has to be the very next
    // statement, and at + 1 may be the end.
    ASSERT_NE(at + 1, data.end());
    EXPECT_EQ(*(at + 1), "IF @@TRANCOUNT > 0 ROLLBACK TRAN");
    EXPECT_FALSE(sent(record(2, 4)));
    EXPECT_TRUE(ctx.state.FBylaChyba);
}

TEST_F(VersionScriptsTest, ZmenaVerzeWritesTheRecordForTheKind)
{
    // Only the write is expected: the read-back check belongs to RunScript, not to this call.
    ZmenaVerze(ctx, 4, 17);
    EXPECT_EQ(dataSql(), std::vector<std::string>{record(4, 17)});
}

} // namespace
} // namespace zuna::engine::test
