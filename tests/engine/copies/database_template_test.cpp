// A new database from the template: each source of the backup, the RESTORE statement with
// hostile names, and the ways the operation ends early.
#include "engine/copies/database_template.h"

#include "tests/platform/zip_builder.h"
#include "tests/support/fake_sql_server.h"
#include "tests/support/test_context.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace zuna {
namespace {

using test::FakeAnswer;
using testing::ElementsAre;
using testing::IsEmpty;

namespace fs = std::filesystem;

class FakeTemplateWindow final : public TemplateWindow {
  public:
    bool prihlaseni() override
    {
        ++signIns;
        return signInAccepted;
    }
    std::optional<std::string> askDatabaseName(const std::string &proposal) override
    {
        proposals.push_back(proposal);
        return typedName;
    }
    bool StahniSoubor(const std::string &url, const std::string &file) override
    {
        downloads.push_back(url + " -> " + file);
        // A successful download has to leave a real file, because the restore goes on from the
        // file on disk. A failed one leaves nothing, which FailedDownloadEndsQuietly checks.
        if (downloadSucceeds)
            test::writeFile(file, "downloaded template");
        return downloadSucceeds;
    }

    bool signInAccepted = true;
    // An empty optional is a cancelled dialog, which differs from an empty string typed and
    // confirmed.
    std::optional<std::string> typedName;
    bool downloadSucceeds = true;
    int signIns = 0;
    std::vector<std::string> proposals;
    std::vector<std::string> downloads;
};

class DatabaseTemplateTest : public testing::Test {
  protected:
    void SetUp() override
    {
        // A program folder whose path needs quoting in SQL.
        program = t.dir.path() / "Pro'gram";
        fs::create_directories(program);
        fs::create_directories(t.dir.path() / "KORVEN" / "TEMP");
        // The backup and the archive are looked for in FTemp. FTemp2 is the folder that
        // extracted() points into, and the tests expect no backup to remain there.
        t.ctx.state.FTemp = program.string();
        t.ctx.state.FTemp2 = (t.dir.path() / "KORVEN" / "TEMP").string();
        // The host ends in a slash, and the address expected in the download test has a single
        // slash after it.
        test::writeFile(t.ctx.state.localSettingsPath, "[DOWNLOAD]\r\nDownloadHost=http://dl.example/\r\n");
        t.ctx.state.ADC_master = server.factory().create();
        t.ctx.state.ADC_master->setConnectionString("Driver={FreeTDS};Server={s};Database={master};UID={sa};PWD={x}");
        // A fatal failure in SetUp makes the framework skip the test body, so no test runs on a
        // closed connection.
        ASSERT_TRUE(t.ctx.state.ADC_master->open());
        // The folder ends in a backslash, as in restoreOf below, because the file names are
        // appended to it directly.
        server.onExact(kDataFolderSql, FakeAnswer::table({"folder"}, {{"C:\\SQL\\DATA\\"}}));
    }

    std::string backup(const std::string &name = "zIvuz_Demo") const { return (program / (name + ".bak")).string(); }
    std::string extracted() const { return t.ctx.state.FTemp2 + "/zIvuz_Demo.bak"; }
    std::vector<std::string> restores() const { return test::startingWith(server.sqlTexts(), "RESTORE"); }
    std::vector<std::string> messages() const
    {
        std::vector<std::string> texts;
        for (const MessageRequest &m : t.ui.messages)
            texts.push_back(m.text);
        return texts;
    }
    // Builds the expected text with the production function, so the tests using it prove which
    // name and path were passed on. The wording of the statement itself is pinned by
    // StatementQuotesEveryNameAndPath.
    std::string restoreOf(const std::string &name, const std::string &from) const
    {
        return restoreTemplateSql(name, from, "C:\\SQL\\DATA\\");
    }

    test::FakeSqlServer server;
    test::TestContext t{&server.factory()};
    fs::path program;
    FakeTemplateWindow window;
};

TEST_F(DatabaseTemplateTest, StatementQuotesEveryNameAndPath)
{
    // Two quoting rules meet here. Inside brackets a closing bracket is doubled and the apostrophe
    // stays, giving [a]]b'c Účet]; inside N'...' the apostrophe is doubled and the bracket stays,
    // giving a]b''c Účet.mdf. The logical names in MOVE belong to the template and do not follow
    // the new database's name.
    EXPECT_EQ(restoreTemplateSql("a]b'c Účet", "C:\\Pro'gram\\zIvuz_Demo.bak", "C:\\SQL's\\DATA\\"),
              "RESTORE DATABASE [a]]b'c Účet] FROM DISK = N'C:\\Pro''gram\\zIvuz_Demo.bak' WITH MOVE "
              "N'zIvuz_Demo_2000_Data' TO N'C:\\SQL''s\\DATA\\a]b''c Účet.mdf', MOVE N'zIvuz_Demo_2000_log' TO "
              "N'C:\\SQL''s\\DATA\\a]b''c Účet.ldf', STATS");
}

TEST_F(DatabaseTemplateTest, BackupInTheProgramFolderIsRestoredWithoutDownloadOrExtraction)
{
    test::writeFile(backup(), "template");

    // With false as the last argument the given name is used as it stands, so no name is proposed
    // in the window.
    EXPECT_TRUE(ZalozeniDatabaze(t.ctx, window, "zIvuz_Demo", false));

    EXPECT_THAT(window.downloads, IsEmpty());
    EXPECT_THAT(window.proposals, IsEmpty());
    EXPECT_THAT(restores(), ElementsAre(restoreOf("zIvuz_Demo", backup())));
    EXPECT_THAT(messages(), ElementsAre("Databáze zIvuz_Demo založena "));
    EXPECT_EQ(t.ui.cursors.front(), CursorKind::Wait);
    EXPECT_EQ(t.ui.cursors.back(), CursorKind::Default);
}

TEST_F(DatabaseTemplateTest, ArchiveIsExtractedAndTheBackupStaysInTheProgramFolder)
{
    ASSERT_TRUE(test::ZipBuilder().file("zIvuz_Demo.bak", "from the archive").write((program / "zIvuz_Demo.zip").string()));

    EXPECT_TRUE(ZalozeniDatabaze(t.ctx, window, "zIvuz_Demo", false));

    EXPECT_THAT(window.downloads, IsEmpty());
    EXPECT_EQ(test::readFile(backup()), "from the archive");
    // Nothing may remain in the temporary folder: the extracted backup ends up in the program
    // folder, and that is the path RESTORE gets.
    EXPECT_FALSE(fs::exists(extracted()));
    EXPECT_THAT(restores(), ElementsAre(restoreOf("zIvuz_Demo", backup())));
}

TEST_F(DatabaseTemplateTest, ArchiveWithoutTheBackupEndsWithTheMissingFileMessage)
{
    // The archive is readable but holds another file, so opening it proves nothing. The run ends
    // because the expected .bak is still absent.
    ASSERT_TRUE(test::ZipBuilder().file("jiny.bak", "x").write((program / "zIvuz_Demo.zip").string()));

    EXPECT_FALSE(ZalozeniDatabaze(t.ctx, window, "zIvuz_Demo", false));

    EXPECT_THAT(messages(), ElementsAre("Nenalezen soubor " + backup() + " .Instalace přerušena"));
    EXPECT_THAT(restores(), IsEmpty());
}

TEST_F(DatabaseTemplateTest, DownloadFetchesTheDemoBackupUnderTheTemplatesName)
{
    EXPECT_TRUE(ZalozeniDatabaze(t.ctx, window, "zIvuz_Demo_zem", false));

    EXPECT_THAT(window.downloads,
                ElementsAre("http://dl.example/downloads/reinstalace/zIvuz_Demo.bak -> " + backup("zIvuz_Demo_zem")));
    EXPECT_THAT(restores(), ElementsAre(restoreOf("zIvuz_Demo_zem", backup("zIvuz_Demo_zem"))));
}

TEST_F(DatabaseTemplateTest, FailedDownloadEndsQuietly)
{
    window.downloadSucceeds = false;

    EXPECT_FALSE(ZalozeniDatabaze(t.ctx, window, "zIvuz_Demo", false));

    EXPECT_EQ(window.downloads.size(), 1u);
    // The run adds no message of its own after a failed download, unlike the case of a missing
    // host, which reports the file as not found.
    EXPECT_THAT(messages(), IsEmpty());
    EXPECT_THAT(restores(), IsEmpty());
    EXPECT_FALSE(fs::exists(backup()));
}

TEST_F(DatabaseTemplateTest, MissingDownloadHostDownloadsNothing)
{
    // Emptying the settings file removes DownloadHost, so there is no address to ask for and the
    // window's download is not called.
    test::writeFile(t.ctx.state.localSettingsPath, "");

    EXPECT_FALSE(ZalozeniDatabaze(t.ctx, window, "zIvuz_Demo", false));

    EXPECT_THAT(window.downloads, IsEmpty());
    EXPECT_THAT(messages(), ElementsAre("Nenalezen soubor " + backup() + " .Instalace přerušena"));
}

TEST_F(DatabaseTemplateTest, HostileNameFromTheDialogIsRestoredUnderExactlyThatName)
{
    test::writeFile(backup(), "template");
    // The name holds a closing bracket, an apostrophe and a semicolon, which would end the
    // identifier or the literal if they were put into the statement unquoted.
    window.typedName = "zIvuz_]Nová'; DROP DATABASE x--";

    EXPECT_TRUE(ZalozeniDatabaze(t.ctx, window, "zIvuz_Demo", true));

    // The proposal is the template's name with nova appended; the typed name replaces it
    // completely.
    EXPECT_THAT(window.proposals, ElementsAre("zIvuz_Demonova"));
    const std::string name = "zIvuz_]Nová'; DROP DATABASE x--";
    EXPECT_THAT(restores(), ElementsAre(restoreOf(name, backup())));
    // Doubling the bracket keeps the identifier open up to the last bracket, so the DROP text
    // stays part of the name.
    EXPECT_THAT(restores()[0], testing::StartsWith("RESTORE DATABASE [zIvuz_]]Nová'; DROP DATABASE x--] FROM DISK = N'"));
    EXPECT_THAT(restores()[0], testing::HasSubstr("Pro''gram"));
    EXPECT_THAT(messages(), ElementsAre("Databáze zIvuz_]Nová'; DROP DATABASE x-- založena "));
}

TEST_F(DatabaseTemplateTest, RefusedSignInCancelledDialogAndUnusableNamesRestoreNothing)
{
    test::writeFile(backup(), "template");
    window.signInAccepted = false;
    EXPECT_FALSE(ZalozeniDatabaze(t.ctx, window, "zIvuz_Demo", true));
    // A refused sign-in ends the run before the dialog, so no name has been proposed yet.
    EXPECT_THAT(window.proposals, IsEmpty());

    window.signInAccepted = true;
    window.typedName.reset();
    EXPECT_FALSE(ZalozeniDatabaze(t.ctx, window, "zIvuz_Demo", true));

    // The name also becomes the .mdf and .ldf file name in the data folder. A separator or a colon
    // in it would point the files somewhere else, so such names are refused, as is an empty one.
    for (const char *name : {"", "..\\..\\Windows\\x", "a/b", "a:b"}) {
        window.typedName = name;
        EXPECT_FALSE(ZalozeniDatabaze(t.ctx, window, "zIvuz_Demo", true)) << name;
    }
    // The server keeps the statements of all the calls above, so this one check covers every
    // refused case.
    EXPECT_THAT(restores(), IsEmpty());
    EXPECT_EQ(t.ui.cursors.back(), CursorKind::Default);
}

TEST_F(DatabaseTemplateTest, RestoreRefusedBecauseTheDatabaseExistsShowsNoSuccess)
{
    // Starting from an archive makes the extraction finish before the server refuses, so the
    // checks below can see what that step leaves behind.
    ASSERT_TRUE(test::ZipBuilder().file("zIvuz_Demo.bak", "from the archive").write((program / "zIvuz_Demo.zip").string()));
    server.onRegex("^RESTORE DATABASE", FakeAnswer::error(1801, "Database 'zIvuz_Demo' already exists. Choose a "
                                                                 "different database name."));

    EXPECT_FALSE(ZalozeniDatabaze(t.ctx, window, "zIvuz_Demo", false));

    ASSERT_EQ(messages().size(), 1u); // the SQL helper's report, no success
    EXPECT_THAT(messages()[0], testing::HasSubstr("already exists"));
    // The backup outlives the failed restore, so a later attempt finds it in the program folder.
    EXPECT_TRUE(fs::exists(backup()));
    EXPECT_FALSE(fs::exists(extracted()));
}

// The server's data folder unknown (the query fails, or answers no folder): nothing is
// restored, and the window says why also in silent mode, where the SQL error went to the
// log only.
TEST_F(DatabaseTemplateTest, UnknownDataFolderRestoresNothingAndSaysWhy)
{
    test::writeFile(backup(), "template");
    t.ctx.state.TichyRezim = true;
    for (const FakeAnswer &answer :
         {FakeAnswer::error(536, "Invalid length parameter passed to the SUBSTRING function."),
          FakeAnswer::table({"folder"}, {}), FakeAnswer::table({"folder"}, {{""}})}) {
        // Each round must show its own message, so the previous one is removed. The statements are
        // not cleared, which means no round may have sent a RESTORE.
        t.ui.messages.clear();
        server.onExact(kDataFolderSql, answer);

        EXPECT_FALSE(ZalozeniDatabaze(t.ctx, window, "zIvuz_Demo", false));

        EXPECT_THAT(restores(), IsEmpty());
        EXPECT_THAT(messages(), ElementsAre("Složku dat SQL serveru nelze zjistit: databáze zIvuz_Demo se nezakládá"));
        EXPECT_TRUE(fs::exists(backup()));
    }
}

} // namespace
} // namespace zuna
