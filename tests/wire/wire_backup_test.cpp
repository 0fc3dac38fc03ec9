// A trial on a copy through the real driver: BACKUP … WITH COPY_ONLY keeps the database as it
// is, RESTORE … WITH MOVE from that file makes a database of a new name that answers as the
// original did, DROP DATABASE removes it; the original stays as it was.
#include "tests/wire/wire_fixture.h"

#include "tests/support/database_fixtures.h"
#include "tools/tds-standin/fixture_bridge.h"

#include <thread>

namespace zuna::test {
namespace {

using namespace std::chrono_literals;

TEST_F(WireTest, BackupRestoreUnderANewNameAndDropACopy)
{
    const standin::ServedFixture served = standin::serveFixture(server, loadServerFixture());
    // The name ends in an apostrophe and a closing bracket, and each is doubled only in its own
    // kind of quoting: within brackets the end is written ']]], where the last bracket closes the
    // name, and within a quoted text it is ''].
    const std::string copy = "zIvuz_Alfa_ZKOUŠKA']";
    auto master = connect();
    ASSERT_TRUE(master->execute("BACKUP DATABASE [zIvuz_Alfa] TO DISK = N'/zalohy/zkouška ''1''.bak' WITH COPY_ONLY, INIT"));
    auto files = master->query("RESTORE FILELISTONLY FROM DISK = '/zalohy/zkouška ''1''.bak'");
    ASSERT_TRUE(files) << files.error().message();
    ASSERT_EQ(files->rowCount(), 2);
    EXPECT_EQ(files->asString("LogicalName"), "zIvuz_Alfa");
    // The original still occupies its own files, so each of the two logical files listed above is
    // moved to a new path.
    ASSERT_TRUE(master->execute("RESTORE DATABASE [zIvuz_Alfa_ZKOUŠKA']]] FROM DISK = N'/zalohy/zkouška ''1''.bak' WITH "
                                "MOVE N'zIvuz_Alfa' TO N'/data/kopie.mdf', MOVE N'zIvuz_Alfa_log' TO N'/data/kopie_log.ldf'"));

    auto trial = connect(copy);
    auto rows = trial->query("select * from ZAKAZNIK");
    ASSERT_TRUE(rows) << rows.error().message();
    EXPECT_EQ(rows->asString("NAZEV"), "Dvořák & syn 'Škoda'");
    auto placed = master->query("exec [zIvuz_Alfa_ZKOUŠKA']]]..sp_helpfile");
    ASSERT_TRUE(placed) << placed.error().message();
    // The trailing blanks belong to the expected value, because the file name column comes back
    // padded.
    EXPECT_EQ(placed->asString("filename"), "/data/kopie.mdf        ");
    // A change in the copy leaves the original alone.
    ASSERT_TRUE(master->execute("exec sp_dbcmptlevel 'zIvuz_Alfa_ZKOUŠKA'']',150"));
    auto level = master->query("select compatibility_level,* from sys.databases  where name='zIvuz_Alfa'");
    ASSERT_TRUE(level) << level.error().message();
    // The level was set to 150 on the copy, so 130 here shows that the two databases do not share
    // their settings.
    EXPECT_EQ(level->asString(0), "130");

    EXPECT_EQ(errorOf(master->execute("DROP DATABASE [zIvuz_Alfa_ZKOUŠKA']]]")), 3702) << "the trial session is in it";
    trial->close();
    // The server notices the closed connection a little later. Connection 2 is the trial, opened
    // after master; the wait is at most 500 * 10 ms = 5 s, after which the DROP fails with 3702
    // instead of the test hanging.
    for (int i = 0; i < 500 && server.connectionOpen(2); ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(master->execute("DROP DATABASE [zIvuz_Alfa_ZKOUŠKA']]]"));
    // Opened by hand, since connect() would report the expected refusal as a failure of the test.
    auto gone = factory.create();
    gone->setConnectionString(connectionString("sa", "heslo", copy));
    EXPECT_FALSE(gone->open());
    auto listed = master->query("exec sp_helpdb");
    ASSERT_TRUE(listed);
    for (const DbRow &row : listed->rows())
        EXPECT_NE(row[0].value_or(""), copy);
    // A second DROP gets 3701, the number for a database that is not there, unlike the 3702 for
    // one in use.
    EXPECT_EQ(errorOf(master->execute("DROP DATABASE [zIvuz_Alfa_ZKOUŠKA']]]")), 3701);
}

TEST_F(WireTest, BackupAndRestoreRefusals)
{
    const standin::ServedFixture served = standin::serveFixture(server, loadServerFixture());
    auto master = connect();
    EXPECT_EQ(errorOf(master->execute("BACKUP DATABASE [Nikde] TO DISK='/z/n.bak' WITH COPY_ONLY")), 911);
    ASSERT_TRUE(master->execute("BACKUP DATABASE [zIvuz_Alfa] TO DISK='/z/a.bak' WITH COPY_ONLY"));
    EXPECT_EQ(errorOf(master->execute("RESTORE DATABASE [zIvuz_Beta] FROM DISK='/z/a.bak'")), 3154)
        << "another database's backup over an existing one needs REPLACE";
    // System databases cannot be dropped; 3708 is the refusal for that.
    EXPECT_EQ(errorOf(master->execute("DROP DATABASE master")), 3708);
}

} // namespace
} // namespace zuna::test
