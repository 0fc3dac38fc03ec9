// The safety backup: its file name on the server (never reused), the procedure's two
// outcomes, and the option of each database in a batch.
#include "engine/copies/database_backup.h"

#include "tests/support/fake_sql_server.h"
#include "tests/support/test_context.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <map>

namespace zuna {
namespace {

using test::FakeAnswer;
using testing::ElementsAre;
using testing::IsEmpty;
using Columns = std::vector<std::string>;

// Checks the backup taken of one database, first the pure naming functions and then the whole
// BackupDatabaze run against a scripted SQL server. The fixture opens two numbered connections:
// the settings row is read on the first and the backup procedure is called on the second. SetUp
// scripts a run that succeeds, and a test registers another answer to change one step of it.
// Results are read back from the statements the server received and from the messages, statuses,
// cursors and log lines the context recorded.
DBZuna record(std::string name, bool archivace)
{
    DBZuna db;
    db.Nazev = std::move(name);
    db.Archivace = archivace;
    return db;
}

// 5 March 2024 09:07:42 in the local time zone.
std::chrono::system_clock::time_point march5()
{
    // The fields left at zero by the braces are the ones not set below. tm_year counts from 1900
    // and tm_mon from 0, so 124 and 2 mean March 2024.
    std::tm t{};
    t.tm_year = 124;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 9;
    t.tm_min = 7;
    t.tm_sec = 42;
    // A negative value makes mktime work out whether daylight saving applies. The zero from the
    // initialiser would claim standard time and shift the hour in a zone where summer time is in
    // force on that day.
    t.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&t));
}

TEST(BackupFileNameTest, StampPaddingAndDate)
{
    EXPECT_EQ(_setMinStrLen("7", 2, '0'), "07");
    EXPECT_EQ(_setMinStrLen("2024", 4, '0'), "2024");
    // The length is a minimum: text longer than it comes back whole, not cut to two characters.
    EXPECT_EQ(_setMinStrLen("12345", 2, '0'), "12345");
    // The stamp stops at the minute, so 09:07:42 gives 0907. Two backups within one minute
    // therefore start from the same name.
    EXPECT_EQ(getFormatedDateTime(march5()), "20240305_0907");
}

TEST(BackupFileNameTest, NameTheServerHasIsNeverReused)
{
    std::map<std::string, bool> onServer;
    std::vector<std::string> asked;
    const auto exists = [&](const std::string &path) -> std::optional<bool> {
        asked.push_back(path);
        // operator[] inserts false for a path not seen before, so a name counts as free until the
        // test marks it as taken.
        return onServer[path];
    };
    const std::string base = "D:\\Zalohy\\zIvuz_A_Reinstalace_20240305_0907";

    EXPECT_EQ(backupFileName("D:\\Zalohy", "zIvuz_A", march5(), exists), base + ".bak");
    // With the minute's name taken, the seconds of the same time are appended: 0907 becomes
    // 090742.
    onServer[base + ".bak"] = true;
    EXPECT_EQ(backupFileName("D:\\Zalohy", "zIvuz_A", march5(), exists), base + "42.bak");
    onServer[base + "42.bak"] = true;
    // With the seconds taken too, a counter starting at 2 follows. Here _2 is also on the server,
    // so the result ends in 42_3.
    onServer[base + "42_2.bak"] = true;
    EXPECT_EQ(backupFileName("D:\\Zalohy", "zIvuz_A", march5(), exists), base + "42_3.bak");
    // A server that cannot tell gets the name with the seconds.
    EXPECT_EQ(backupFileName("D:\\Zalohy", "zIvuz_A", march5(), [](const std::string &) { return std::nullopt; }),
              base + "42.bak");
}

class BackupDatabazeTest : public testing::Test {
  protected:
    void SetUp() override
    {
        // Stops the clock at a known time, which lets the tests write out the expected file names
        // in full.
        t.clock.wall = march5();
        // The order of these two calls fixes the numbers that sqlTextsOf(1) and sqlTextsOf(2)
        // refer to. The apostrophe in the name makes each test go through the quoting.
        t.ctx.state.ADC_data = connect("zIvuz_A'B"); // connection 1
        t.ctx.state.ADC_INSTAL = connect("ZIVUZ_INSTALC"); // connection 2
        // The folder ends in a backslash and a space, while the expected paths have one backslash
        // and no space there, so the setting has to be normalised before the file name is joined
        // to it.
        server.onExact("select * from C0994I where TYPBACKUPU=1",
                       FakeAnswer::table(Columns{"TYPBACKUPU", "CESTA"}, {{"1", "D:\\Zálohy\\ "}}));
        server.onRegex("^EXEC master\\.dbo\\.xp_fileexist ", fileExists(false));
        server.onRegex("^EXEC IP99_BackupR ", answer("0", ""));
    }

    std::unique_ptr<DbConnection> connect(const std::string &database)
    {
        std::unique_ptr<DbConnection> connection = server.factory().create();
        connection->setConnectionString("Driver={FreeTDS};Server={s};Database={" + database + "};UID={sa};PWD={x}");
        EXPECT_TRUE(connection->open());
        return connection;
    }
    static FakeAnswer fileExists(bool exists)
    {
        // The answer has the shape of xp_fileexist's single row; the first column is the one that
        // varies between tests.
        return FakeAnswer::table(Columns{"File Exists", "File is a Directory", "Parent Directory Exists"},
                                 {{exists ? "1" : "0", "0", "1"}});
    }
    static FakeAnswer answer(const char *navrat, const char *text)
    {
        return FakeAnswer::table(Columns{"NAVRAT", "TextovaChyba"}, {{navrat, text}});
    }
    std::vector<std::string> backupCalls() const
    {
        return test::startingWith(server.sqlTextsOf(2), "EXEC IP99_BackupR");
    }
    bool logHas(const std::string &text) const
    {
        const auto lines = t.runLogTexts();
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }

    // Declared before the context because the context is built with this server's factory. Members
    // are destroyed in reverse order, so the connections held by the context go before the server
    // does.
    test::FakeSqlServer server;
    test::TestContext t{&server.factory()};
    const DBZuna database = record("zIvuz_A'B", true);
};

TEST_F(BackupDatabazeTest, SuccessCallsTheProcedureWithQuotedArguments)
{
    EXPECT_TRUE(BackupDatabaze(t.ctx, database));

    const std::string file = "D:\\Zálohy\\zIvuz_A'B_Reinstalace_20240305_0907.bak";
    EXPECT_THAT(server.sqlTextsOf(1), ElementsAre("select * from C0994I where TYPBACKUPU=1"));
    // The apostrophe is doubled in both literals, the name and the path, while the status and the
    // log below show the path as it is on disk.
    EXPECT_THAT(backupCalls(), ElementsAre("EXEC IP99_BackupR N'zIvuz_A''B',N'D:\\Zálohy\\zIvuz_A''B_Reinstalace_"
                                           "20240305_0907.bak','','',0,0,''"));
    EXPECT_THAT(t.ui.statuses, ElementsAre("Záloha databáze do " + file));
    EXPECT_TRUE(logHas("Záloha databáze do " + file));
    EXPECT_THAT(t.ui.messages, IsEmpty());
}

TEST_F(BackupDatabazeTest, ExistingBackupFileOnTheServerIsKept)
{
    // The exact text takes precedence over the pattern from SetUp, so just the minute's name is
    // reported as existing. The next candidate still gets the answer that it is free.
    server.onExact("EXEC master.dbo.xp_fileexist N'D:\\Zálohy\\zIvuz_A''B_Reinstalace_20240305_0907.bak'",
                   fileExists(true));

    EXPECT_TRUE(BackupDatabaze(t.ctx, database));

    EXPECT_THAT(backupCalls(), ElementsAre(testing::HasSubstr("_Reinstalace_20240305_090742.bak'")));
}

TEST_F(BackupDatabazeTest, NonZeroAnswerIsShownLoggedAndStopsTheDatabase)
{
    server.onRegex("^EXEC IP99_BackupR ", answer("1", "Nedostatek místa na disku D:"));

    EXPECT_FALSE(BackupDatabaze(t.ctx, database));

    ASSERT_EQ(t.ui.messages.size(), 1u);
    // The message joins a fixed beginning with the procedure's own text, whereas the log is
    // searched for the procedure's text as a line of its own.
    EXPECT_EQ(t.ui.messages[0].text, "Záloha databáze se nezdařila Nedostatek místa na disku D:");
    EXPECT_TRUE(logHas("Nedostatek místa na disku D:"));
    EXPECT_EQ(t.ui.cursors.back(), CursorKind::Default);
}

TEST_F(BackupDatabazeTest, MissingProcedureOrAnswerWithoutRowIsAFailure)
{
    server.onRegex("^EXEC IP99_BackupR ", FakeAnswer::error(2812, "Could not find stored procedure 'IP99_BackupR'."));
    EXPECT_FALSE(BackupDatabaze(t.ctx, database));

    server.onRegex("^EXEC IP99_BackupR ", FakeAnswer::table(Columns{"NAVRAT", "TextovaChyba"}, {}));
    EXPECT_FALSE(BackupDatabaze(t.ctx, database));

    // The row holds a 0, but not under NAVRAT. Success needs that column, so a zero elsewhere does
    // not count.
    server.onRegex("^EXEC IP99_BackupR ", FakeAnswer::table(Columns{"VYSLEDEK"}, {{"0"}}));
    EXPECT_FALSE(BackupDatabaze(t.ctx, database));
}

TEST_F(BackupDatabazeTest, WithoutSettingsRowThePathStartsWithABackslash)
{
    server.onExact("select * from C0994I where TYPBACKUPU=1", FakeAnswer::table(Columns{"TYPBACKUPU", "CESTA"}, {}));

    EXPECT_TRUE(BackupDatabaze(t.ctx, database));

    EXPECT_THAT(backupCalls(), ElementsAre(testing::HasSubstr(",N'\\zIvuz_A''B_Reinstalace_20240305_0907.bak',")));
}

TEST_F(BackupDatabazeTest, EachDatabaseOfABatchFollowsItsOwnOption)
{
    t.ctx.state.FSeznamDBZuna = {record("zIvuz_Zaloha", true), record("zIvuz_Bez", false)};

    for (const DBZuna &db : t.ctx.state.FSeznamDBZuna)
        EXPECT_TRUE(BackupDatabaze(t.ctx, db));

    // The second record has Archivace off: the call still returns true, so the batch goes on, but
    // no procedure call is sent for it.
    EXPECT_THAT(backupCalls(), ElementsAre(testing::StartsWith("EXEC IP99_BackupR N'zIvuz_Zaloha',")));
    EXPECT_EQ(server.sqlTextsOf(1).size(), 1u); // the settings of the first only
}

} // namespace
} // namespace zuna
