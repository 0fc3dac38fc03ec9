// ObnovaDat against the fixtures: the install database found, its sessions ended, restored
// in single-user mode and connected; each row of the failure table; unknown databases.
#include "engine/run/install_restore.h"

#include "engine/run/reinstall_hooks.h"
#include "engine/run/session_eviction.h"
#include "tests/engine/run/run_fixture.h"
#include "tests/support/temp_dir.h"

#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <regex>

namespace zuna::engine::test {

namespace {

using zuna::test::FakeAnswer;

const std::string kSingleUser = "ALTER DATABASE [ZIVUZ_INSTALC] SET SINGLE_USER WITH ROLLBACK IMMEDIATE";
const std::string kMultiUser = "ALTER DATABASE [ZIVUZ_INSTALC] SET MULTI_USER";

class RestoreTest : public RunTest {
  protected:
    // Notices and termination are recorded, not carried out, so a test can check that the program
    // would have ended. The master connection made here counts as the first successful open, which
    // InstallConnectionRefusedTerminates relies on.
    RestoreTest()
    {
        hooks.send = [this](Context &, const std::string &host, const std::string &text) {
            notices.push_back(host + ": " + text);
        };
        hooks.terminate = [this](Context &) { terminated = true; };
        connectMaster();
    }
    std::string backup() const { return (t.dir.path() / "ZIVUZ_INSTAL.DAT").string(); }
    // Position among the statements of the master connection. An absent statement gives the list's
    // size and so counts as later than every one present: on the left of EXPECT_LT it makes the
    // check fail.
    std::size_t indexOf(const std::string &sql) const
    {
        const auto all = masterSql();
        return static_cast<std::size_t>(std::find(all.begin(), all.end(), sql) - all.begin());
    }
    bool anyStartsWith(const std::string &prefix) const
    {
        return !zuna::test::startingWith(server.sqlTexts(), prefix).empty();
    }
    std::string lastMessage() const { return t.ui.messages.empty() ? "" : t.ui.messages.back().text; }

    ReinstallHooks hooks;
    std::vector<std::string> notices;
    bool terminated = false;
};

TEST_F(RestoreTest, RestoresInSingleUserModeAndConnects)
{
    ASSERT_TRUE(ObnovaDat(ctx, hooks));
    const std::string restore = restoreCommand("ZIVUZ_INSTALC", backup(), "ZIVUZ_INSTAL",
                                               "/var/opt/mssql/data/ZIVUZ_INSTALC.mdf", "ZIVUZ_INSTAL_log",
                                               "/var/opt/mssql/data/ZIVUZ_INSTALC_log.ldf");
    // The order and the log are checked against this builder's result, so its text is pinned here
    // once; otherwise a wrong command would match itself.
    EXPECT_EQ(restore, "RESTORE DATABASE [ZIVUZ_INSTALC] FROM DISK='" + backup() +
                           "'WITH MOVE 'ZIVUZ_INSTAL' TO '/var/opt/mssql/data/ZIVUZ_INSTALC.mdf' , MOVE "
                           "'ZIVUZ_INSTAL_log' TO '/var/opt/mssql/data/ZIVUZ_INSTALC_log.ldf' , replace");
    // Sessions 57 and 63 (listed twice) go; 1 (the server's), 51 (our own) and 70 (another
    // database) stay.
    const auto all = masterSql();
    const std::vector<std::string> kills = [&] {
        std::vector<std::string> found;
        std::copy_if(all.begin(), all.end(), std::back_inserter(found),
                     [](const std::string &sql) { return sql.find(" kill ") != std::string::npos; });
        return found;
    }();
    // The id is compared with @@SPID inside the batch as well, so a kill cannot hit the session
    // that sends it. 63 appears once although it is listed twice.
    EXPECT_EQ(kills, (std::vector<std::string>{"if @@SPID <> 57 kill 57", "if @@SPID <> 63 kill 63"}));
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0], "UCTARNA-PC: Byl jste odpojen od databáze.Provádí se instalace nové verze.Ukončete "
                          "zuna,protože následující operace se neprovedou");
    EXPECT_TRUE(notices[1].starts_with("SKLAD: "));

    EXPECT_LT(indexOf("if @@SPID <> 63 kill 63"), indexOf(kSingleUser));
    // Strictly adjacent: SINGLE_USER leaves room for one session, so the restore follows on the
    // master connection with nothing between, and MULTI_USER reopens the database straight after.
    EXPECT_EQ(indexOf(kSingleUser) + 1, indexOf(restore));
    EXPECT_EQ(indexOf(restore) + 1, indexOf(kMultiUser));
    EXPECT_TRUE(logged("Z-" + restore));
    EXPECT_TRUE(logged("K-" + restore));

    EXPECT_TRUE(ctx.state.FObnovainstal);
    ASSERT_TRUE(ctx.state.ADC_INSTAL && ctx.state.ADC_INSTAL->connected());
    EXPECT_EQ(ctx.state.ADC_INSTAL->databaseName(), "ZIVUZ_INSTALC");
    EXPECT_EQ(t.ui.statuses, (std::vector<std::string>{"Obnova databáze", ""}));

    // Cleared so that the second call is counted alone. FObnovainstal is already true by then, and
    // the call returns true without a single statement.
    server.clearStatements();
    EXPECT_TRUE(ObnovaDat(ctx, hooks));
    EXPECT_TRUE(server.sqlTexts().empty()) << "a second launch restores nothing";
}

TEST(SessionsToEnd, PaddedDuplicatedAndForeignRowsSorted)
{
    // Only 52 and 54 survive. 7 is left out although its database matches (low ids belong to the
    // server), 51 is our own, the second 52 is a repeat, "Db" differs in case from "db", and "x;
    // drop" is not a number, which matters because the id goes into a kill statement. Padding is
    // cut from both id and host name.
    const DbResultSet who({{"SPID"}, {"Status"}, {"HostName"}, {"DBName"}, {"SPID"}},
                          {{"  7  ", "", "X", "db", "7"},
                           {"51   ", "", "OWN", "db", "51"},
                           {"52   ", "", "  PC1  ", "db", "52"},
                           {"52   ", "", "PC1", "db", "52"},
                           {"53   ", "", "PC2", "Db", "53"},
                           {"x; drop", "", "PC3", "db", ""},
                           {"54", "", "PC4", "db", "54"}});
    const auto sessions = sessionsToEnd(who, "db", 51);
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_EQ(sessions[0].spid, 52);
    EXPECT_EQ(sessions[0].hostname, "PC1");
    EXPECT_EQ(sessions[1].spid, 54);
}

TEST_F(RestoreTest, BezRestoreStillEndsSessionsAndConnects)
{
    t.setIni("[SQL]\nBEZRESTORE=1\n");
    ASSERT_TRUE(ObnovaDat(ctx, hooks));
    // The prefix covers RESTORE FILELISTONLY too, so the backup's file list is not even read; that
    // is why the logged command has empty logical file names.
    EXPECT_FALSE(anyStartsWith("RESTORE"));
    EXPECT_FALSE(sent(kSingleUser));
    EXPECT_TRUE(sent("if @@SPID <> 57 kill 57"));
    EXPECT_TRUE(logged("Z-RESTORE DATABASE [ZIVUZ_INSTALC] FROM DISK='" + backup() +
                       "'WITH MOVE '' TO '/var/opt/mssql/data/ZIVUZ_INSTALC.mdf' , MOVE '' TO "
                       "'/var/opt/mssql/data/ZIVUZ_INSTALC_log.ldf' , replace"));
    EXPECT_TRUE(ctx.state.FObnovainstal);
}

TEST_F(RestoreTest, ConfiguredBackupPathIsQuoted)
{
    t.setIni("[SQL]\nDATABAZEINSTAL=zalohy/O'Neil.DAT\n");
    ASSERT_TRUE(ObnovaDat(ctx, hooks));
    const std::string path = (t.dir.path() / "zalohy/O'Neil.DAT").string();
    // Doubles the one apostrophe as T-SQL needs inside a literal: O'Neil becomes O''Neil. The
    // relative path from the ini is expected to be resolved against the test's directory.
    std::string quoted = path;
    quoted.replace(quoted.find('\''), 1, "''");
    EXPECT_TRUE(sent("RESTORE FILELISTONLY FROM DISK = '" + quoted + "'"));
}

struct FailureCase {
    const char *name;
    const char *failing; // statement answered with an error (regex)
    const char *message; // the message shown; "<path>" stands for the backup path
    bool logViewer;
};

// One case for each of three steps: reading the current files, reading the backup's file list, and
// the restore itself. Only the unreadable list opens the log viewer.
const FailureCase kFailures[] = {
    {"HelpFileFails", R"(\.\.sp_helpfile$)", "Systémová chyba.Zkontrolujte databáze na MSSQL", false},
    {"FileListUnreadable", "^RESTORE FILELISTONLY",
     "Reinstalační databáze nenalezena <path>. Více informací v souboru setupzuna.log. \r\n Reinstalace ukončena.", true},
    {"RestoreRefused", "^RESTORE DATABASE", "Chyba při obnově reinstalační databáze <path>", false},
};

class RestoreFailureTest : public RestoreTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(RestoreFailureTest, StopsWithItsMessage)
{
    const FailureCase &c = GetParam();
    server.setResponder([this, &c](const zuna::test::FakeSqlServer::Statement &s) -> std::optional<FakeAnswer> {
        // regex_search matches anywhere, so the anchors in the patterns matter: ^RESTORE DATABASE
        // leaves RESTORE FILELISTONLY to the fixture, and the restore is reached.
        if (std::regex_search(s.sql, std::regex(c.failing)))
            return FakeAnswer::error(3201, "Cannot open backup device. Operating system error 2.");
        return fixture.answer(s);
    });
    EXPECT_FALSE(ObnovaDat(ctx, hooks));
    std::string expected = c.message;
    if (const auto at = expected.find("<path>"); at != std::string::npos)
        expected.replace(at, 6, backup());
    EXPECT_EQ(lastMessage(), expected);
    EXPECT_EQ(!t.ui.logViewerPaths.empty(), c.logViewer);
    EXPECT_FALSE(ctx.state.FObnovainstal);
    if (std::string(c.name) == "RestoreRefused") {
        EXPECT_TRUE(sent(kMultiUser)) << "a failed restore does not leave the database single-user";
    }
}

// googletest accepts only letters, digits and underscores in these names, so a new case needs a
// name without spaces or dots.
INSTANTIATE_TEST_SUITE_P(Rows, RestoreFailureTest, testing::ValuesIn(kFailures),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(RestoreTest, EmptyBackupFileListOpensTheLogAndTheStartPage)
{
    // The list is now empty, unlike FileListUnreadable, where the statement itself fails. The run
    // still stops before RESTORE DATABASE and returns to the page Tab_Uvod.
    fixture.backupFiles.clear();
    serveFixture();
    EXPECT_FALSE(ObnovaDat(ctx, hooks));
    EXPECT_EQ(t.ui.pages, (std::vector<std::string>{"Tab_Uvod"}));
    EXPECT_EQ(t.ui.logViewerPaths.size(), 1u);
    EXPECT_FALSE(anyStartsWith("RESTORE DATABASE"));
}

// The viewer is modal: an unattended run that opened it would never end.
TEST_F(RestoreTest, UnattendedRunOpensNoLogViewerForAnEmptyBackupFileList)
{
    ctx.state.FAutoStart = true;
    fixture.backupFiles.clear();
    serveFixture();
    EXPECT_FALSE(ObnovaDat(ctx, hooks));
    EXPECT_TRUE(t.ui.logViewerPaths.empty());
    EXPECT_EQ(t.ui.pages, (std::vector<std::string>{"Tab_Uvod"}));
}

TEST_F(RestoreTest, InstallConnectionRefusedTerminates)
{
    // The limit of 1 is used up by the master connection, so the restore works and the first
    // refusal hits the connection to the restored database.
    server.failOpensAfter(1, {DbError{"Login failed for user 'sa'.", 18456, "28000"}});
    EXPECT_FALSE(ObnovaDat(ctx, hooks));
    EXPECT_EQ(lastMessage(), "Chyba při připojení databáze ZIVUZ_INSTALC");
    EXPECT_TRUE(terminated);
    EXPECT_FALSE(ctx.state.FObnovainstal);
}

// ZIVUZ_INSTALC without REI_INSTALSCRIPT: an unknown database of the family.
class UnknownDatabaseTest : public RestoreTest {
  protected:
    UnknownDatabaseTest()
    {
        // Removing this one table makes the database unknown: REI_INSTALSCRIPT is the marker
        // ObnovaDat goes by before it takes a database as its own.
        fixture.database("ZIVUZ_INSTALC")->tables.erase("REI_INSTALSCRIPT");
        serveFixture();
    }
};

TEST_F(UnknownDatabaseTest, AutoDropsItAfterTheProbe)
{
    ctx.state.FAutoStart = true;
    ASSERT_TRUE(ObnovaDat(ctx, hooks));
    EXPECT_TRUE(logged("Existovala neznámá databáze ZIVUZ_INSTALC. Provedl se výmaz této databáze"));
    // The create has to come after the drop, as the name is free only then. No question appears,
    // because FAutoStart stands in for the answer.
    EXPECT_LT(indexOf("DROP DATABASE [ZIVUZ_INSTALC]"), indexOf("CREATE DATABASE [ZIVUZ_INSTALC]"));
    EXPECT_TRUE(t.ui.messages.empty());
}

TEST_F(UnknownDatabaseTest, InteractiveNoStops)
{
    t.ui.answerNext(mrNo);
    EXPECT_FALSE(ObnovaDat(ctx, hooks));
    ASSERT_EQ(t.ui.messages.size(), 2u);
    EXPECT_EQ(t.ui.messages[0].text, "Databáze ZIVUZ_INSTALC existuje, ale není založena pro zuna.Lze ji vymazat? ");
    EXPECT_EQ(t.ui.messages[0].caption, "Upozornění");
    EXPECT_EQ(t.ui.messages[1].text, "Nelze pokračovat v instalaci");
    EXPECT_FALSE(anyStartsWith("DROP DATABASE"));
    EXPECT_FALSE(anyStartsWith("CREATE DATABASE"));
}

TEST_F(UnknownDatabaseTest, ProductDatabaseIsNeverDropped)
{
    ctx.state.FAutoStart = true;
    // C0000 marks a product database even with no rows in it. It outweighs FAutoStart, so nothing
    // is dropped or restored over it.
    fixture.database("ZIVUZ_INSTALC")->tables["C0000"] = {};
    serveFixture();
    EXPECT_FALSE(ObnovaDat(ctx, hooks));
    EXPECT_FALSE(anyStartsWith("DROP DATABASE"));
    EXPECT_FALSE(anyStartsWith("RESTORE"));
    EXPECT_EQ(lastMessage(), "Nelze pokračovat v instalaci");
}

TEST_F(UnknownDatabaseTest, FailedProbeIsNeverDropped)
{
    ctx.state.FAutoStart = true;
    server.setResponder([this](const zuna::test::FakeSqlServer::Statement &s) -> std::optional<FakeAnswer> {
        // The probe is what tells an unknown database from a product one. When it fails, the
        // database counts as one that must stay, even unattended.
        if (s.sql.starts_with("select case when DB_ID("))
            return FakeAnswer::error(942, "Database 'ZIVUZ_INSTALC' cannot be opened because it is offline.");
        return fixture.answer(s);
    });
    EXPECT_FALSE(ObnovaDat(ctx, hooks));
    EXPECT_FALSE(anyStartsWith("DROP DATABASE"));
    EXPECT_FALSE(anyStartsWith("RESTORE"));
}

TEST_F(RestoreTest, FirstFamilyDatabaseWithTheMarkerWins)
{
    fixture.databaseOrder = {"master", "ZIVUZ_INSTALC_OLD", "ZIVUZ_INSTALC2", "ZIVUZ_INSTALC"};
    // A copy by value, so renaming it leaves ZIVUZ_INSTALC as it was. It brings the marker table
    // along, so both databases qualify and their place in databaseOrder decides.
    auto second = *fixture.database("ZIVUZ_INSTALC");
    second.name = "ZIVUZ_INSTALC2";
    second.files = {"/data/i2.mdf", "/data/i2.ldf"};
    fixture.databases.push_back(second);
    serveFixture();
    ASSERT_TRUE(ObnovaDat(ctx, hooks));
    EXPECT_EQ(ctx.state.FNAZEVINSTAL, "ZIVUZ_INSTALC2");
    EXPECT_TRUE(anyStartsWith("RESTORE DATABASE [ZIVUZ_INSTALC2]"));
    EXPECT_FALSE(anyStartsWith("CREATE DATABASE"));
}

} // namespace

} // namespace zuna::engine::test

namespace zuna::engine::test {

namespace {

TEST_F(RestoreTest, NoInstallDatabaseIsCreatedWithoutAQuestion)
{
    fixture.databaseOrder = {"master", "zIvuz_Alfa"};
    serveFixture();
    ASSERT_TRUE(ObnovaDat(ctx, hooks));
    EXPECT_TRUE(sent("CREATE DATABASE [ZIVUZ_INSTALC]"));
    EXPECT_FALSE(anyStartsWith("DROP DATABASE"));
    EXPECT_TRUE(t.ui.messages.empty());
}

TEST_F(RestoreTest, OnlyAnotherFamilyMemberAsksNothingAndDropsNothing)
{
    // The longer name belongs to the family but is not ZIVUZ_INSTALC, so there is nothing to drop
    // or ask about and the database is created as if none existed.
    fixture.databaseOrder = {"master", "ZIVUZ_INSTALC_OLD"};
    serveFixture();
    ASSERT_TRUE(ObnovaDat(ctx, hooks));
    EXPECT_FALSE(anyStartsWith("DROP DATABASE"));
    EXPECT_TRUE(sent("CREATE DATABASE [ZIVUZ_INSTALC]"));
    EXPECT_TRUE(t.ui.messages.empty());
}

TEST_F(RestoreTest, SessionsThatCannotBeKilledDoNotStopTheRestore)
{
    server.setResponder([this](const zuna::test::FakeSqlServer::Statement &s) -> std::optional<FakeAnswer> {
        if (s.sql.find(" kill ") != std::string::npos)
            return FakeAnswer::error(6106, "Process ID 57 is not an active process ID.");
        return fixture.answer(s);
    });
    // A refused kill is tolerated, since SET SINGLE_USER WITH ROLLBACK IMMEDIATE ends the sessions
    // that are left.
    ASSERT_TRUE(ObnovaDat(ctx, hooks));
    EXPECT_TRUE(sent(kSingleUser));
    EXPECT_TRUE(anyStartsWith("RESTORE DATABASE [ZIVUZ_INSTALC]"));
}

TEST_F(RestoreTest, ArchiveWinsOverTheConfiguredBackup)
{
    t.setIni("[SQL]\nDATABAZEINSTAL=jinde.DAT\n");
    int error = 0;
    zip_t *archive = zip_open(t.dir.file("ZIVUZ_INSTAL.ZIP").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    static const char kBackup[] = "TAPE";
    // sizeof minus 1 leaves out the terminating zero, so the extracted file reads exactly "TAPE".
    // The last argument 0 tells libzip not to free the buffer, which must last until zip_close
    // reads it.
    zip_source_t *source = zip_source_buffer(archive, kBackup, sizeof kBackup - 1, 0);
    ASSERT_GE(zip_file_add(archive, "ZIVUZ_INSTAL.DAT", source, ZIP_FL_OVERWRITE), 0);
    // libzip writes the archive only on close, so this must succeed before ObnovaDat looks for the
    // file.
    ASSERT_EQ(zip_close(archive), 0);

    ASSERT_TRUE(ObnovaDat(ctx, hooks));
    const std::string extracted = (std::filesystem::path(ctx.state.FTemp2) / "ZIVUZ_INSTAL.DAT").string();
    EXPECT_EQ(zuna::test::readFile(extracted), "TAPE");
    EXPECT_TRUE(sent("RESTORE FILELISTONLY FROM DISK = '" + extracted + "'"));
}

} // namespace

} // namespace zuna::engine::test
