// The trial reinstall from the real main window (offscreen) through the real ODBC driver to
// the stand-in serving the fixtures, with the program's own handlers: "Zkušební reinstalace"
// on a database chosen in the list, and a copy left by an interrupted trial found when
// "Reinstalace" has signed in and taken the lock.
#include "database/connection_routines.h"
#include "database/odbc/odbc_connection.h"
#include "engine/copies/trial_copy.h"
#include "engine/run/reinstall_lock.h"
#include "foundation/ini_file.h"
#include "shell/main_window.h"
#include "shell/program_hooks.h"
#include "tests/support/database_fixtures.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trial_batches.h"
#include "tests/support/test_context.h"
#include "tools/tds-standin/fixture_bridge.h"

#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <regex>

namespace zuna {
namespace {

namespace fs = std::filesystem;
using test::FakeAnswer;

constexpr const char *kDatabase = "zIvuz_Alfa";
constexpr const char *kCopy = "zIvuz_Alfa_ZKOUSKA";
constexpr const char *kDataFolder = "/var/opt/mssql/data/";
// The quote, the brace and the space have a meaning of their own in SQL text or in an ODBC
// connection string, so signing in works only if the password is escaped correctly on the way.
const std::string kPassword = "tajné'heslo} x";

class TrialWindowTest : public testing::Test {
  protected:
    // The order matters: the server gets its data and login before it starts, and only the start
    // yields the port that goes into the server name and then into the settings file.
    void SetUp() override
    {
        served = standin::serveFixture(server, test::loadServerFixture());
        server.addLogin("sa", kPassword);
        const auto started = server.start(); // the session switches as the server has them
        ASSERT_TRUE(started) << started.error();
        // SQL Server's notation puts a comma, not a colon, between host and port.
        serverName = "127.0.0.1," + std::to_string(*started);
        setenv("KORVEN_ROOT", korven.file("KORVEN").c_str(), 1);
        test::writeFile(folder.file("setupzuna.ini"), "[SQL]\r\nSERVER=" + serverName +
                                                          "\r\nDATABAZEINSTAL=ZIVUZ_INSTAL.DAT\r\nBEZVLAKNA=1\r\n");
    }

    void TearDown() override
    {
        // The window goes first, while the server, the connection factory and the folders it works
        // with still exist. The working directory belongs to the whole process, so it is then
        // moved to a place that does not depend on this test's folders.
        window.reset();
        fs::current_path(fs::temp_directory_path());
    }

    // The window with the program's handlers, signed in as the login dialog would have.
    TFrm_srvMain &signedInWindow()
    {
        MainWindowSetup setup;
        setup.connections = &factory;
        setup.programFolder = folder.path().string();
        setup.programFile = folder.file("setupzuna");
        setup.hooks = programHooks();
        // A request to quit must not end the test process.
        setup.quitApplication = [] {};
        // Answers are used up from the front, one per message, whatever the message asks. Once the
        // queue is empty each further message gets mrOk.
        setup.messageHandler = [this](const MessageRequest &request) {
            messages.push_back(request);
            if (answers.empty())
                return static_cast<int>(mrOk);
            const int answer = answers.front();
            answers.pop_front();
            return answer;
        };
        window = std::make_unique<TFrm_srvMain>(std::move(setup));
        Context &ctx = window->context();
        // The login has to be in the state before the connection string is built from the context
        // in the next steps.
        fillLogin(ctx);
        DbConnection *master = connectionOf(ctx, ConnectionRole::Master);
        master->setConnectionString(Sestavuj(ctx, "master"));
        EXPECT_TRUE(connectWithHooks(ctx, *master, ConnectionRole::Master).has_value());
        window->show();
        return *window;
    }

    void fillLogin(Context &ctx) const
    {
        ctx.state.FServer = serverName;
        ctx.state.FJmeno = "sa";
        ctx.state.FPassword = kPassword;
    }

    // Another session on the server, as another program would open it.
    std::unique_ptr<DbConnection> otherSession()
    {
        // This session has a context of its own, so opening it changes nothing in the window's
        // state.
        fillLogin(other.ctx);
        std::unique_ptr<DbConnection> connection = factory.create();
        connection->setConnectionString(Sestavuj(other.ctx, "master"));
        EXPECT_TRUE(connection->open().has_value());
        return connection;
    }

    // What an interrupted trial leaves: the copy restored from a COPY_ONLY backup under the
    // trial's names, and its name remembered.
    void leaveCopyOfAnInterruptedTrial()
    {
        // Goes through the same steps as a trial: back up the database, read from the backup which
        // files it holds, then restore them under the copy's name. The session ends with this
        // method.
        std::unique_ptr<DbConnection> session = otherSession();
        const std::string backup = std::string(kDataFolder) + kCopy + ".bak";
        ASSERT_TRUE(session->execute(trial::backupStatement(kDatabase, backup)).has_value());
        auto list = session->query(trial::fileListStatement(backup));
        ASSERT_TRUE(list.has_value());
        std::vector<trial::ServerFile> files;
        // RESTORE FILELISTONLY marks log files with type L; the restore statement needs to know
        // which files these are.
        for (list->first(); !list->eof(); list->next())
            files.push_back({{}, list->asString("LogicalName"), list->asString("PhysicalName"), list->asString("Type") == "L"});
        ASSERT_TRUE(session->execute(trial::restoreStatement(kCopy, backup, kDataFolder, files)).has_value());
        ASSERT_NE(served.fixture->database(kCopy), nullptr);
        // The remembered name lives in the local settings file, which is how a later run learns of
        // the copy.
        test::writeFile(folder.file("setupzuna.local.ini"), std::string("[TRIAL]\r\nCopy=") + kCopy + "\r\n");
        // The setup's own batches are removed, so that sent() counts only what the window sends
        // afterwards.
        server.clearTranscript();
    }

    // The setting is read through the window's context, so without a window the answer is an empty
    // string.
    std::string remembered() const { return window ? readLocalSetting(window->context(), "TRIAL", "Copy") : ""; }

    bool asked() const
    {
        return std::any_of(messages.begin(), messages.end(), [](const MessageRequest &m) {
            return m.text.find("z přerušené zkušební reinstalace") != std::string::npos;
        });
    }

    // Compares only the start of each batch, so a shorter prefix catches more: "DROP DATABASE"
    // counts a drop of whichever database, while a name in brackets after it narrows the count to
    // one.
    std::size_t sent(const std::string &prefix) const
    {
        const std::vector<std::string> batches = server.batches();
        return static_cast<std::size_t>(std::count_if(batches.begin(), batches.end(),
                                                      [&](const std::string &sql) { return sql.starts_with(prefix); }));
    }

    std::vector<std::string> listed() const
    {
        std::vector<std::string> names;
        for (int i = 0; i < window->dxListBox->count(); ++i)
            names.push_back(window->dxListBox->item(i)->text().toStdString());
        return names;
    }

    // Joins the texts of both log files, mainly to explain a failed check.
    std::string log() const
    {
        return test::readFile(folder.file("setupzuna.log")) + test::readFile(folder.file("setupzunaA.log"));
    }

    // The factory is declared before the context that takes its address, and the window last, so
    // that it is destroyed before what it uses.
    standin::TdsStandin server;
    standin::ServedFixture served;
    OdbcConnectionFactory factory{5};
    test::TestContext other{&factory};
    std::string serverName;
    test::TempDir folder;
    test::TempDir korven;
    std::vector<MessageRequest> messages;
    std::deque<int> answers;
    std::unique_ptr<TFrm_srvMain> window;
};

TEST_F(TrialWindowTest, TrialButtonRehearsesTheChosenDatabaseOnACopyAndShowsTheSummary)
{
    TFrm_srvMain &w = signedInWindow();
    w.B_Instal->click();
    ASSERT_EQ(w.currentPageName().toStdString(), "Tab_Vyber") << log();
    const std::vector<std::string> names = listed();
    const auto row = std::find(names.begin(), names.end(), kDatabase);
    ASSERT_NE(row, names.end()) << testing::PrintToString(names);
    // listed() walks the list from row 0, so a position in names is also the row number.
    w.dxListBox->item(static_cast<int>(row - names.begin()))->setSelected(true);
    // Messages from signing in and listing are dropped, so that the count below covers the trial
    // alone.
    messages.clear();
    w.B_Zkouska->click();

    // The summary once, in the program's own box with its caption.
    ASSERT_EQ(messages.size(), 1u) << log();
    const MessageRequest &summary = messages.back();
    EXPECT_EQ(summary.caption, "Zkušební reinstalace");
    EXPECT_EQ(summary.type, MsgDlgType::Information) << summary.text;
    // regex_match has to cover the whole text. The number of seconds and the list of changes may
    // vary, but the changes must stay on one line.
    EXPECT_TRUE(std::regex_match(summary.text, std::regex("Zkušební reinstalace databáze zIvuz_Alfa trvala \\d+ s a "
                                                          "proběhla bez chyb\\. Změny: [^\r\n]*\\.\r\nPodrobnosti jsou v logu\\.")))
        << summary.text;
    EXPECT_EQ(w.state().trialExitCode, 0);
    // A reinstall started next in this window knows nothing of the copy.
    const SetupState &st = w.state();
    EXPECT_TRUE(std::none_of(st.FSeznamDBZuna.begin(), st.FSeznamDBZuna.end(),
                             [](const DBZuna &db) { return db.Nazev == kCopy; }));
    EXPECT_NE(st.FNazevDatabaze, kCopy);
    EXPECT_TRUE(st.runRecord.databases.empty());

    const nlohmann::json z = nlohmann::json::parse(test::readFile(folder.file("setupzunaZ.json")));
    EXPECT_EQ(z["database"], kDatabase);
    EXPECT_EQ(z["copy"], kCopy);
    EXPECT_EQ(z["outcome"], "reinstalled");
    // The copy is gone from the server, the original is still there, and no name is remembered for
    // a later run.
    EXPECT_EQ(served.fixture->database(kCopy), nullptr);
    EXPECT_NE(served.fixture->database(kDatabase), nullptr);
    EXPECT_EQ(remembered(), "");

    // From the list on, the production database is named by the COPY_ONLY backup alone, and
    // no session of the trial enters it.
    EXPECT_EQ(test::productionNamedByTheTrial(server.batches(), kDatabase, kCopy, kDataFolder), std::vector<std::string>{});
    const std::vector<standin::TranscriptEntry> transcript = server.transcript();
    // Each entry holds the database its session was in. Only entries from the first backup onward
    // are checked; what ran earlier, during sign-in and listing, is not restricted here.
    const auto backupEntry = std::find_if(transcript.begin(), transcript.end(), [](const standin::TranscriptEntry &e) {
        return e.text.starts_with("BACKUP DATABASE");
    });
    for (auto it = backupEntry; it != transcript.end(); ++it)
        EXPECT_NE(it->database, kDatabase) << it->text;
}

TEST_F(TrialWindowTest, LeftoverCopyFoundAtTheListIsDroppedWhenAnsweredYes)
{
    leaveCopyOfAnInterruptedTrial();
    TFrm_srvMain &w = signedInWindow();
    // Only the first message is answered with yes; later ones get the default mrOk.
    answers = {mrYes};
    w.B_Instal->click();
    EXPECT_TRUE(asked()) << log();
    EXPECT_EQ(sent("DROP DATABASE [zIvuz_Alfa_ZKOUSKA]"), 1u);
    EXPECT_EQ(served.fixture->database(kCopy), nullptr);
    EXPECT_EQ(remembered(), "");
    EXPECT_EQ(w.currentPageName().toStdString(), "Tab_Vyber");
    // The list must have been read after the drop, or the copy would still be shown in it.
    const std::vector<std::string> names = listed();
    EXPECT_EQ(std::find(names.begin(), names.end(), kCopy), names.end()) << "the list shows the server after the drop";
}

TEST_F(TrialWindowTest, LeftoverCopyAnsweredNoStaysAndIsRemembered)
{
    leaveCopyOfAnInterruptedTrial();
    TFrm_srvMain &w = signedInWindow();
    answers = {mrNo};
    w.B_Instal->click();
    EXPECT_TRUE(asked()) << log();
    EXPECT_EQ(sent("DROP DATABASE"), 0u);
    // Refusing must leave the copy entirely alone, so not even an ALTER DATABASE that could
    // precede a drop may be sent.
    EXPECT_EQ(sent("ALTER DATABASE [zIvuz_Alfa_ZKOUSKA]"), 0u);
    EXPECT_NE(served.fixture->database(kCopy), nullptr);
    EXPECT_EQ(remembered(), kCopy);
}

// Another reinstall or trial holds the lock and may be working on the copy.
TEST_F(TrialWindowTest, NothingIsOfferedWhileAnotherSessionHoldsTheLock)
{
    leaveCopyOfAnInterruptedTrial();
    // Kept in a local variable so that the session holding the lock stays open until the test
    // ends.
    std::unique_ptr<DbConnection> holder = otherSession();
    ASSERT_TRUE(holder->execute(engine::lockCreateStatement()).has_value());
    ASSERT_TRUE(served.lock->held());
    TFrm_srvMain &w = signedInWindow();
    // Several yes answers are ready on purpose: if the question did appear, it would be confirmed
    // and the drop would show up in the checks below.
    answers = {mrYes, mrYes, mrYes};
    w.B_Instal->click();
    EXPECT_FALSE(asked()) << log();
    EXPECT_EQ(sent("DROP DATABASE"), 0u);
    EXPECT_NE(served.fixture->database(kCopy), nullptr);
    EXPECT_EQ(remembered(), kCopy);
    // Without the lock the window must not get as far as the list of databases.
    EXPECT_NE(w.currentPageName().toStdString(), "Tab_Vyber");
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const MessageRequest &m) {
        return m.text.starts_with("Reinstalaci má spuštěn počítač");
    })) << "the administrator learns who holds the lock";
}

// A remembered name that is a production database is never dropped, whatever the answer.
TEST_F(TrialWindowTest, RememberedProductionDatabaseIsNeverDroppedAndForgotten)
{
    // The settings file names the production database itself, as a damaged or hand-edited file
    // might.
    test::writeFile(folder.file("setupzuna.local.ini"), std::string("[TRIAL]\r\nCopy=") + kDatabase + "\r\n");
    TFrm_srvMain &w = signedInWindow();
    answers = {mrYes, mrYes, mrYes};
    w.B_Instal->click();
    EXPECT_FALSE(asked()) << log();
    EXPECT_EQ(sent("DROP DATABASE"), 0u);
    EXPECT_EQ(sent("ALTER DATABASE [zIvuz_Alfa]"), 0u);
    EXPECT_NE(served.fixture->database(kDatabase), nullptr);
    // The unusable name is cleared, so the next run does not meet it again, and the log records
    // the reason.
    EXPECT_EQ(remembered(), "");
    EXPECT_NE(log().find("není kopií zkušební reinstalace"), std::string::npos) << log();
}

} // namespace
} // namespace zuna
