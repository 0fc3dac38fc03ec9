// A copy left by an interrupted trial: offered for dropping only when it is verifiably the
// trial's own (its name and every file of it), asked in a person's run, dropped unasked in
// the unattended ones; a remembered name that is anything else is never dropped. The list
// step offers it once the reinstall lock is ours.
#include "engine/copies/trial_leftover.h"

#include "engine/launch/reinstall_launch.h"
#include "foundation/ini_file.h"
#include "tests/support/fake_sql_server.h"
#include "tests/support/test_context.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zuna::trial {
namespace {

using test::FakeAnswer;

// Covers what happens to a trial copy whose name was remembered in the local settings when its run
// was interrupted. offerLeftoverCopy reads that name, checks it against the server's list of
// database files, then asks or drops according to the start mode, and finally forgets the name or
// keeps it. The fixture scripts the file list and writes the settings file; results are read from
// the statements sent, the messages shown, the log and the setting that remains. The last test
// reaches the same step through B_InstalClick.
constexpr const char *kCopy = "zIvuz_Alfa_ZKOUSKA";

// The production database and a copy the trial made of it (data folder D:\Data\).
std::vector<DbRow> productionFiles()
{
    // Each row is the database, the logical file name and the path, in the column order that
    // onServer declares.
    return {{"zIvuz_Alfa", "zIvuz_Alfa", "D:\\Data\\zIvuz_Alfa.mdf"},
            {"zIvuz_Alfa", "zIvuz_Alfa_log", "L:\\Log\\zIvuz_Alfa_log.ldf"}};
}

std::vector<DbRow> trialCopyFiles()
{
    // A copy's file is named after the copy, an underscore and the logical name, as in
    // zIvuz_Alfa_ZKOUSKA_zIvuz_Alfa.mdf. This pattern is what marks a database as the trial's own.
    return {{kCopy, "zIvuz_Alfa", "D:\\Data\\zIvuz_Alfa_ZKOUSKA_zIvuz_Alfa.mdf"},
            {kCopy, "zIvuz_Alfa_log", "D:\\Data\\zIvuz_Alfa_ZKOUSKA_zIvuz_Alfa_log.ldf"}};
}

TEST(TrialCopyNameCheck, OnlyNamesTheTrialGivesAreCopies)
{
    // Something must stand before the suffix, and a number may follow it. The last name is a copy
    // of a database that itself ends in the suffix.
    for (const char *name : {"Firma_ZKOUSKA", "Firma_ZKOUSKA_2", "Fi]rma 'Č';_ZKOUSKA_17", "X_ZKOUSKA_ZKOUSKA"})
        EXPECT_TRUE(isCopyName(name)) << name;
    // The number starts at 2 and has no leading zero, so _1 and _02 are refused. The suffix must
    // match in case here, and a number too long to be a plausible counter is refused as well.
    for (const char *name : {"", "_ZKOUSKA", "_ZKOUSKA_2", "Firma", "Firma_zkouska", "Firma_ZKOUSKA_", "Firma_ZKOUSKA_1",
                             "Firma_ZKOUSKA_02", "Firma_ZKOUSKA_2x", "Firma_ZKOUSKA_2;DROP", "Firma_ZKOUSKA_ 2",
                             "Firma_ZKOUSKA_99999999999", "Firma_ZKOUSKA x"})
        EXPECT_FALSE(isCopyName(name)) << name;
}

class TrialLeftoverTest : public testing::Test {
  protected:
    // The server is declared before the context, so it already exists when its factory is passed
    // on.
    TrialLeftoverTest() : t(&server.factory())
    {
        t.ctx.state.ADC_master = server.factory().create();
        t.ctx.state.ADC_master->setConnectionString("Driver={FreeTDS};Server={s};Database={master};UID={sa};PWD={x}");
        EXPECT_TRUE(t.ctx.state.ADC_master->open().has_value());
        onServer(productionFiles(), trialCopyFiles());
    }

    void onServer(std::vector<DbRow> rows, const std::vector<DbRow> &more = {})
    {
        rows.insert(rows.end(), more.begin(), more.end());
        // Registering the same statement again replaces the earlier list, which is how a test
        // changes what is on the server.
        server.onExact(namedFilesStatement(), FakeAnswer::table({"Nazev", "Logicky", "Soubor"}, rows));
    }

    void rememberAs(const std::string &iniValue)
    {
        // Writes the whole file anew. Keep is there so that a test can see that forgetting the
        // copy leaves its neighbour in the section alone.
        test::writeFile(t.ctx.state.localSettingsPath, "[TRIAL]\r\nCopy=" + iniValue + "\r\nKeep=0\r\n");
    }

    std::string remembered() const { return readLocalSetting(t.ctx, "TRIAL", "Copy"); }

    // One complete drop gives two entries, the ALTER and the DROP, so the tests expect a count of
    // 2 for a single copy.
    std::vector<std::string> drops() const
    {
        std::vector<std::string> sent;
        for (const std::string &sql : server.sqlTexts())
            if (sql.starts_with("ALTER DATABASE") || sql.starts_with("DROP DATABASE"))
                sent.push_back(sql);
        return sent;
    }

    bool logged(const std::string &part) const { return t.runLog().find(part) != std::string::npos; }

    test::FakeSqlServer server;
    test::TestContext t;
};

TEST_F(TrialLeftoverTest, VerifiedCopyIsDroppedWhenAnsweredYesAndForgotten)
{
    rememberAs(kCopy);
    // The answer is queued beforehand because the question is asked and answered inside the call
    // that follows.
    t.ui.answerNext(mrYes);
    offerLeftoverCopy(t.ctx);
    ASSERT_EQ(t.ui.messages.size(), 1u);
    EXPECT_EQ(t.ui.messages[0].caption, "Upozornění");
    EXPECT_EQ(t.ui.messages[0].text,
              "Na serveru zůstala kopie zIvuz_Alfa_ZKOUSKA z přerušené zkušební reinstalace.\r\n Smazat ji ?");
    // The order matters: the ALTER disconnects other sessions and rolls back their work, and SQL
    // Server refuses to drop a database that is in use.
    EXPECT_EQ(drops(), (std::vector<std::string>{
                           "ALTER DATABASE [zIvuz_Alfa_ZKOUSKA] SET SINGLE_USER WITH ROLLBACK IMMEDIATE",
                           "DROP DATABASE [zIvuz_Alfa_ZKOUSKA]"}));
    EXPECT_EQ(remembered(), "");
    EXPECT_EQ(readLocalSetting(t.ctx, "TRIAL", "Keep"), "0") << "the section's other keys stay";
}

TEST_F(TrialLeftoverTest, AnsweredNoStaysOnTheServerAndIsAskedAgainNextTime)
{
    rememberAs(kCopy);
    t.ui.answerNext(mrNo);
    offerLeftoverCopy(t.ctx);
    EXPECT_TRUE(drops().empty());
    // Answering no leaves the setting as it was, so the second offer below works without the name
    // being written again.
    EXPECT_EQ(remembered(), kCopy);
    EXPECT_TRUE(logged("Kopie zIvuz_Alfa_ZKOUSKA zůstává na serveru")) << t.runLog();
    t.ui.answerNext(mrYes);
    offerLeftoverCopy(t.ctx);
    EXPECT_EQ(t.ui.messages.size(), 2u);
    // Both statements come from the second offer, as the list was still empty after the first.
    EXPECT_EQ(drops().size(), 2u);
}

TEST_F(TrialLeftoverTest, UnattendedRunsDropWithoutAQuestionAPersonsRunAsks)
{
    // FAutoStart is set for /ZUNASTART as well, so it cannot decide alone: with FZunaStart also
    // set, a person is present and the question is asked.
    struct Mode {
        const char *name;
        bool autoStart, zunaStart, sluzbaStart;
        bool asked;
    } modes[] = {
        {"/AUTO or /ZKOUSKA", true, false, false, false},
        {"/SLUZBASTART", false, false, true, false},
        {"/ZUNASTART after its sign-in", true, true, false, true},
    };
    for (const Mode &mode : modes) {
        SCOPED_TRACE(mode.name);
        // Statements and messages pile up on the shared fixture, so both are emptied to make the
        // counts below belong to one mode.
        server.clearStatements();
        t.ui.messages.clear();
        t.ctx.state.FAutoStart = mode.autoStart;
        t.ctx.state.FZunaStart = mode.zunaStart;
        t.ctx.state.FSluzbaStart = mode.sluzbaStart;
        rememberAs(kCopy);
        t.ui.answerNext(mrYes);
        offerLeftoverCopy(t.ctx);
        EXPECT_EQ(t.ui.messages.size(), mode.asked ? 1u : 0u);
        EXPECT_EQ(drops().size(), 2u);
        EXPECT_EQ(remembered(), "");
    }
}

// A remembered name is outside input that would name a database to drop: only the trial's
// own copy is ever dropped, and no other name reaches the server's parser at all.
TEST_F(TrialLeftoverTest, RememberedNameThatIsNotATrialCopyIsNeverDroppedAndForgotten)
{
    // This name ends in the suffix, so its ending alone does not give it away. Its file is
    // zIvuz_Alfa.mdf, without the copy's name in front, and that rules it out.
    const std::string hostile = "a']; DROP DATABASE [zIvuz_Alfa];--_ZKOUSKA";
    const std::string czech = "Účetnictví_Škoda_ZKOUSKA";
    // The value written and the value read back differ where a line break cuts the setting:
    // Copy=zIvuz_Alfa is one line and _ZKOUSKA falls on the next.
    struct Case {
        const char *what;
        std::string iniValue;
        std::string name; // as read back
        std::vector<DbRow> files;
    } cases[] = {
        {"the production database", "zIvuz_Alfa", "zIvuz_Alfa", {}},
        {"a line break leaves the production name", "zIvuz_Alfa\n_ZKOUSKA", "zIvuz_Alfa", {}},
        {"a customer's database with the suffix and its own file names", "Sklad_ZKOUSKA", "Sklad_ZKOUSKA",
         {{"Sklad_ZKOUSKA", "Sklad_ZKOUSKA", "D:\\Data\\Sklad_ZKOUSKA.mdf"},
          {"Sklad_ZKOUSKA", "Sklad_ZKOUSKA_log", "D:\\Data\\Sklad_ZKOUSKA_log.ldf"}}},
        {"one file named as a copy's, the other not", "Sklad_ZKOUSKA_2", "Sklad_ZKOUSKA_2",
         {{"Sklad_ZKOUSKA_2", "Sklad", "D:\\Data\\Sklad_ZKOUSKA_2_Sklad.mdf"},
          {"Sklad_ZKOUSKA_2", "Sklad_log", "D:\\Data\\Sklad_log.ldf"}}},
        {"quotes, brackets and semicolons", hostile, hostile,
         {{hostile, "zIvuz_Alfa", "D:\\Data\\zIvuz_Alfa.mdf"}}},
        {"quotes without the suffix", "x'];DROP DATABASE [zIvuz_Alfa]--", "x'];DROP DATABASE [zIvuz_Alfa]--", {}},
        {"Czech letters", czech, czech, {{czech, "Účetnictví", "D:\\Data\\Účetnictví.mdf"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        server.clearStatements();
        onServer(productionFiles(), c.files);
        rememberAs(c.iniValue);
        // Makes sure the setting really yields the name under test; with another value the checks
        // after the offer would prove nothing.
        ASSERT_EQ(remembered(), c.name);
        offerLeftoverCopy(t.ctx);
        EXPECT_TRUE(t.ui.messages.empty());
        EXPECT_TRUE(drops().empty()) << testing::PrintToString(drops());
        // The name may not appear in any statement, not even in a query. The file list is asked
        // for with a fixed text, and the comparison takes place in the program.
        for (const std::string &sql : server.sqlTexts())
            EXPECT_EQ(sql.find(c.name), std::string::npos) << sql;
        // A rejected name is removed too, so the next run does not examine it again.
        EXPECT_EQ(remembered(), "");
        EXPECT_TRUE(logged("Databáze " + c.name + " zapamatovaná v [TRIAL] Copy není kopií zkušební reinstalace"))
            << t.runLog();
    }
}

// A database the trial made of a database with such a name is its copy all the same, and is
// dropped by its quoted name.
TEST_F(TrialLeftoverTest, CopyOfAHostileNameVerifiedByItsFilesIsDroppedQuoted)
{
    const std::string copy = "Fi]rma 'Č';_ZKOUSKA_2";
    // File names hold the cleaned form: the apostrophes around Č become underscores, and log"*
    // becomes log__. Verification has to apply the same replacement to the database name and the
    // logical name before comparing.
    onServer(productionFiles(), {{copy, "Fi]rma 'Č';", "D:\\Data\\Fi]rma _Č_;_ZKOUSKA_2_Fi]rma _Č_;.mdf"},
                                 {copy, "log\"*", "D:\\Data\\Fi]rma _Č_;_ZKOUSKA_2_log__.ldf"}});
    rememberAs(copy);
    t.ctx.state.FAutoStart = true;
    offerLeftoverCopy(t.ctx);
    // Within brackets just the closing bracket is doubled; the apostrophes and the semicolon stay
    // as they are.
    EXPECT_EQ(drops(), (std::vector<std::string>{
                           "ALTER DATABASE [Fi]]rma 'Č';_ZKOUSKA_2] SET SINGLE_USER WITH ROLLBACK IMMEDIATE",
                           "DROP DATABASE [Fi]]rma 'Č';_ZKOUSKA_2]"}));
    EXPECT_EQ(remembered(), "");
}

TEST_F(TrialLeftoverTest, FailedDropIsLoggedAndStaysRemembered)
{
    // Only the DROP fails. The ALTER before it succeeds, which is why two statements are still
    // counted below.
    server.onRegex("^DROP DATABASE", FakeAnswer::error(3702, "Cannot drop database \"zIvuz_Alfa_ZKOUSKA\" because it "
                                                             "is currently in use."));
    rememberAs(kCopy);
    t.ctx.state.FAutoStart = true;
    offerLeftoverCopy(t.ctx);
    EXPECT_EQ(drops().size(), 2u);
    // The name stays in the settings after a failure, so a later run can find the copy and try
    // again.
    EXPECT_EQ(remembered(), kCopy);
    EXPECT_TRUE(logged("Zkušební kopii zIvuz_Alfa_ZKOUSKA se nepodařilo smazat")) << t.runLog();
}

TEST_F(TrialLeftoverTest, UnreadableFileListKeepsItRememberedAndACopyGoneIsForgotten)
{
    rememberAs(kCopy);
    t.ctx.state.FAutoStart = true;
    // An error is not the same as an empty list: without the files nothing can be verified, so the
    // copy is neither dropped nor forgotten.
    server.onExact(namedFilesStatement(), FakeAnswer::error(229, "The SELECT permission was denied."));
    offerLeftoverCopy(t.ctx);
    EXPECT_TRUE(drops().empty());
    EXPECT_EQ(remembered(), kCopy);
    EXPECT_TRUE(logged("nelze ověřit")) << t.runLog();

    // Now the list can be read and the copy is not in it. The name kept from the first half has
    // nothing left to point to, so it is cleared without a DROP.
    onServer(productionFiles());
    offerLeftoverCopy(t.ctx);
    EXPECT_TRUE(drops().empty());
    EXPECT_EQ(remembered(), "");
}

// The list step offers it in every mode, once the lock is ours; while another run holds the
// lock, that run may be using the copy.
TEST_F(TrialLeftoverTest, ListStepOffersItOnlyWithTheLockOurs)
{
    // Five modes run with the lock free and two with it held. Those two repeat the interactive and
    // /AUTO flags, so the lock alone accounts for the different outcome.
    struct Mode {
        const char *name;
        bool autoStart, zunaStart, sluzbaStart, zkouska;
        bool lockHeldByAnother;
        bool asked, dropped;
    } modes[] = {
        {"interactive", false, false, false, false, false, true, true},
        {"/AUTO", true, false, false, false, false, false, true},
        {"/ZKOUSKA", true, false, false, true, false, false, true},
        {"/ZUNASTART", true, true, false, false, false, true, true},
        {"/SLUZBASTART", false, false, true, false, false, false, true},
        {"interactive, lock held", false, false, false, false, true, false, false},
        {"/AUTO, lock held", true, false, false, false, true, false, false},
    };
    for (const Mode &mode : modes) {
        SCOPED_TRACE(mode.name);
        server.clearStatements();
        t.ui.messages.clear();
        SetupState &st = t.ctx.state;
        st.FAutoStart = mode.autoStart;
        st.FZunaStart = mode.zunaStart;
        st.FSluzbaStart = mode.sluzbaStart;
        st.FZkouska = mode.zkouska;
        rememberAs(kCopy);
        launch::LaunchHooks hooks;
        hooks.prihlaseni = [] { return true; };
        // True means that another run holds the lock. The sign-in and the server version check
        // pass in each mode, so they do not stop the click early.
        hooks.KontrolaInstalace = [&] { return mode.lockHeldByAnother; };
        hooks.KontrolaVerzeServeru = [] { return true; };
        t.ui.answerNext(mrYes);
        launch::B_InstalClick(t.ctx, hooks);
        // The click may show other messages as well, so the question is recognised by its text and
        // not by the number of messages.
        const bool asked = std::any_of(t.ui.messages.begin(), t.ui.messages.end(), [](const MessageRequest &m) {
            return m.text.find("z přerušené zkušební reinstalace") != std::string::npos;
        });
        EXPECT_EQ(asked, mode.asked);
        EXPECT_EQ(drops().size(), mode.dropped ? 2u : 0u);
        // While the lock is held the name has to remain, because the other run may still need its
        // copy and a later run must be able to offer it.
        EXPECT_EQ(remembered(), mode.dropped ? "" : kCopy);
        EXPECT_TRUE(st.ADC_master->connected() || mode.lockHeldByAnother);
        // The click can leave the connection closed when the lock is held. It is opened again
        // because the next mode uses the same fixture.
        if (!st.ADC_master->connected()) {
            ASSERT_TRUE(st.ADC_master->open().has_value());
        }
    }
}

} // namespace
} // namespace zuna::trial
