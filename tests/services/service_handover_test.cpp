// The window program's hand-over to the service installer tool: its arguments, the password
// on its standard input, the reading of its exit code.
#include "services/service_handover.h"

#include "services/in_memory_service_manager.h"

#include "tests/support/fake_sql_server.h"
#include "tests/support/test_context.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace zuna::services {
namespace {

namespace fs = std::filesystem;
using test::readFile;

// The fixture answers this statement with a recent date. SetupBuildTest answers the same text
// again with an older date or no row, so both have to use one constant.
constexpr const char *kBuildQuery = "select datumcompilace from Rei_aktmoduly where SOUBOR = 'zunasluzba.exe'";

// A stand-in tool that records its arguments and its input and exits with a chosen code. It
// answers the protocol question unless the file "old" lies beside it (an older tool shows
// its help instead) or "hang" (an older tool whose help window waits for a click).
constexpr const char *kStandInTool = R"SH(#!/bin/sh
d=$(dirname "$0")
if [ "$1" = /PROTOKOL ]; then
  [ -e "$d/hang" ] && exec sleep 30
  [ -e "$d/old" ] && { echo "Parametry /I DATABAZE SQLSERVER UZIVATEL HESLO CESTA_ZUNA_SLUZBA"; exit 0; }
  echo "ZunaSluzbaInstal protokol 2"
  exit 0
fi
for a in "$@"; do printf '%s\n' "$a"; done > "$d/args.txt"
cat > "$d/stdin.txt"
echo "DATECOMPILE:202601010000"
echo "Nelze spustit službu"
exit $(cat "$d/exitcode" 2>/dev/null || echo 0)
)SH";

// Runs a real shell script in the tool's place, so arguments, input and exit code pass through a
// real process. The script leaves args.txt and stdin.txt beside itself in the test's folder, and
// the tests read its work back from there.
class HandoverTest : public ::testing::Test {
  protected:
    HandoverTest()
    {
        // The file has to exist before its permissions are set, and without the execute bit the
        // script could not be started as a program.
        test::writeFile(toolProgramPath(t.ctx), kStandInTool);
        fs::permissions(toolProgramPath(t.ctx), fs::perms::owner_all);
        // 20240101 is later than the limit 20171121 used in the build cases, so the build check
        // stays silent and the other tests see no message from it.
        sql.onExact(kBuildQuery, test::FakeAnswer::table({"datumcompilace"}, {{std::string("20240101")}}));
        SetupState &st = t.ctx.state;
        st.FServer = "srv\\SQL2017";
        st.FJmeno = "sa";
        // Quote, blank, semicolon, brace and a two-byte letter would each show a slip in quoting
        // or encoding. The tail "Účet" is also what the tests search the log for.
        st.FPassword = "p\"a ss;}Účet";
        st.FRei_databaze = "zIvuz_Firma";
        // Tests change this record in place as element 0. The folder ends with a slash on purpose:
        // the tool is expected to receive it without one.
        st.FSeznamDBZuna.push_back({"zIvuz_Firma", true, true, "/srv/Zuna služba/", false, "ZUNASluzba_zIvuz_Firma", ""});
    }
    // The script prints one argument per line, so an argument holding a line break would come back
    // as two. Each run overwrites args.txt, so only the last run shows, and the /PROTOKOL question
    // never does because the script exits before writing.
    std::vector<std::string> toolArguments() const
    {
        std::vector<std::string> lines;
        std::istringstream in(readFile(t.dir.path() / "args.txt"));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // Keeps the order of the messages, so a comparison with a whole list also proves that nothing
    // else was shown.
    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (const auto &m : t.ui.messages)
            out.push_back(m.text);
        return out;
    }

    // Has to stand before the context: members are built in the order of declaration, and the
    // context takes the address of this server's factory.
    test::FakeSqlServer sql;
    test::TestContext t{&sql.factory()};
};

TEST_F(HandoverTest, InstallPassesArgumentsOneByOneAndThePasswordOnInput)
{
    EXPECT_TRUE(InstalujSluzbu(t.ctx));
    // The "-" stands in the password's place and sends the tool to its standard input. The blank
    // in the folder does not split it, and its closing slash is gone.
    EXPECT_EQ(toolArguments(), (std::vector<std::string>{"/I", "zIvuz_Firma", "srv\\SQL2017", "sa", "-",
                                                         "/srv/Zuna služba"}));
    // The password arrives byte for byte, followed by one line feed that ends the input line.
    EXPECT_EQ(readFile(t.dir.path() / "stdin.txt"), "p\"a ss;}Účet\n");
    // The script prints "Nelze spustit službu" here too, yet the install counts as done: with exit
    // code 0 that text goes to the log and does not decide the result.
    EXPECT_EQ(texts(), std::vector<std::string>{" Instalace dokončena "});
    // The tool's output reaches the log; the password reaches neither the log nor a message.
    const std::string log = t.runLog();
    EXPECT_NE(log.find("ZunaSluzbaInstal: Nelze spustit službu"), std::string::npos);
    // Searching for the tail alone also catches a password that was logged in part or with its
    // front characters changed.
    EXPECT_EQ(log.find("Účet"), std::string::npos);
}

TEST_F(HandoverTest, FailedToolIsReportedInsteadOfTheCompletion)
{
    // The script passes the content of this file to exit; without the file it exits with 0.
    test::writeFile(t.dir.path() / "exitcode", "1\n");
    EXPECT_FALSE(InstalujSluzbu(t.ctx));
    ASSERT_EQ(t.ui.messages.size(), 1u);
    // rfind with position 0 can match only at the start, so this tests a prefix and leaves the
    // rest of the message open.
    EXPECT_EQ(t.ui.messages[0].text.rfind("Program ZunaSluzbaInstal skončil chybou (kód 1)", 0), 0u);
    // The tool's own output is carried in the error message, so the user sees the reason and not
    // just the code.
    EXPECT_NE(t.ui.messages[0].text.find("Nelze spustit službu"), std::string::npos);
    EXPECT_TRUE(t.ctx.state.FBylaChyba);
}

TEST_F(HandoverTest, FolderFromTheDialogAndTheDefaultReachTheToolAlike)
{
    for (const std::string folder : {"/srv/Zuna služba", "/srv/Zuna služba/", "C:\\KORVEN\\ZUNASLUZBA_x\\"}) {
        // The folder is the last argument, and args.txt is rewritten on each pass, so back()
        // belongs to the folder set here.
        t.ctx.state.FSeznamDBZuna[0].CestaSluzba = folder;
        ASSERT_TRUE(InstalujSluzbu(t.ctx));
        EXPECT_EQ(toolArguments().back(), folderArgument(folder));
    }
    // The loop compares the tool's argument with folderArgument itself and would miss a mistake
    // common to both; these literal results pin it down. A closing backslash is cut as well as a
    // closing slash, whatever the platform.
    EXPECT_EQ(folderArgument("C:\\KORVEN\\ZUNASLUZBA_x\\"), "C:\\KORVEN\\ZUNASLUZBA_x");
    EXPECT_EQ(folderArgument("/srv/Zuna služba/"), "/srv/Zuna služba");
}

TEST_F(HandoverTest, RecordThatDoesNotAskForTheServiceDoesNothing)
{
    t.ctx.state.FSeznamDBZuna[0].InstalSluzba = false;
    // False without a message means that there was nothing to do, so a caller cannot take false
    // alone for an error.
    EXPECT_FALSE(InstalujSluzbu(t.ctx));
    EXPECT_TRUE(t.ui.messages.empty());
    // The flag is tested before the database is asked anything, so such a record costs no query.
    EXPECT_TRUE(sql.sqlTexts().empty());
    // Any run of the script other than the protocol question creates args.txt, so its absence
    // shows that no install was started.
    EXPECT_FALSE(fs::exists(t.dir.path() / "args.txt"));
}

TEST_F(HandoverTest, RemovalRunsOnlyForAnInstalledService)
{
    // The fixture's record does not count as installed yet, so the removal ends before the tool
    // runs.
    EXPECT_FALSE(OdinstalaceSluzby(t.ctx, "ignored", false));
    EXPECT_FALSE(fs::exists(t.dir.path() / "args.txt"));
    t.ctx.state.FSeznamDBZuna[0].JeInstalSluzba = true;
    EXPECT_TRUE(OdinstalaceSluzby(t.ctx, "ignored", false));
    // Removal needs just the switch and the database: no server, user or password is passed, and
    // the "ignored" text turns up nowhere.
    EXPECT_EQ(toolArguments(), (std::vector<std::string>{"/U", "zIvuz_Firma"}));
    EXPECT_EQ(texts(), std::vector<std::string>{" Odinstalace dokončena "});
}

TEST_F(HandoverTest, MissingToolIsAnErrorAndNothingStarts)
{
    fs::remove(toolProgramPath(t.ctx));
    EXPECT_FALSE(InstalujSluzbu(t.ctx));
    // Exactly one message: the missing file is reported once, with no completion after it.
    ASSERT_EQ(t.ui.messages.size(), 1u);
    EXPECT_EQ(t.ui.messages[0].text.rfind("Program ZunaSluzbaInstal nebyl nalezen", 0), 0u);
}

// One answer of the build query and the message expected before the completion. Both texts are
// dereferenced, so absence is written as "" and not as a null pointer.
struct BuildCase {
    const char *name;
    const char *datum; // "" for no row
    const char *message; // "" for none
};

// Each case gets a fixture of its own, so messages and registered answers do not carry over from
// one case to the next.
class SetupBuildTest : public HandoverTest, public ::testing::WithParamInterface<BuildCase> {};

TEST_P(SetupBuildTest, CheckOnlyInformsAndTheInstallGoesOn)
{
    const BuildCase &c = GetParam();
    // Relies on this answer taking the place of the one the fixture registered for the same
    // statement.
    if (*c.datum)
        sql.onExact(kBuildQuery, test::FakeAnswer::table({"datumcompilace"}, {{std::string(c.datum)}}));
    else
        sql.onExact(kBuildQuery, test::FakeAnswer::table({"datumcompilace"}, {}));
    // True in every case, with or without a warning: the build check informs and does not stop the
    // install.
    EXPECT_TRUE(InstalujSluzbu(t.ctx));
    std::vector<std::string> expected;
    if (*c.message)
        expected.push_back(c.message);
    // The completion comes last, so the list also checks that the warning was shown before the
    // tool's result.
    expected.push_back(" Instalace dokončena ");
    EXPECT_EQ(texts(), expected);
}

// The limit itself passes and the day before does not. "20171120 1500" shows that a time after the
// date does not lift it over the limit. The names become part of the test names, where GoogleTest
// expects plain letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Builds, SetupBuildTest,
    ::testing::Values(BuildCase{"Equal", "20171121", ""},
                      BuildCase{"DayBefore", "20171120 1500",
                                "Nelze spustit službu, protože platná verze služby v nainstalované verzi na databázi "
                                "zIvuz_Firma musí být od verze 20171121.\r\n Nainstalujte aktuální reinstalaci."},
                      BuildCase{"NoRow", "", "Služba není v nainstalované verzi. \r\nNainstalujte aktuální reinstalaci."}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(HandoverTest, TestWebServicesAreAnnouncedBeforeTheTool)
{
    sql.onExact("select dbo.if09_TESTWEBSLUZBA()", test::FakeAnswer::table({"x"}, {{std::string("1")}}));
    EXPECT_TRUE(InstalujSluzbu(t.ctx));
    // The order matters: the notice about the test servers has to come before the result. The
    // other tests register no answer for this query and expect no notice.
    EXPECT_EQ(texts(), (std::vector<std::string>{
                           "Instalace nastaví webové služby na testovací servery (eet...) v ZunaSluzba.ini",
                           " Instalace dokončena "}));
}

// The script now answers /PROTOKOL with its help text and exit code 0, so only the text tells an
// older tool from a new one. Since such a tool's exit code proves nothing, the result is judged by
// the service manager given in env().
class OldToolTest : public HandoverTest {
  protected:
    OldToolTest() { test::writeFile(t.dir.path() / "old", ""); }
    // Creates the service or changes the existing one, under the service name held in the
    // fixture's record.
    void serviceState(std::uint32_t state)
    {
        auto &service = manager.services["ZUNASluzba_zIvuz_Firma"];
        service.binaryPath = "/srv/Zuna služba/ZUNASLUZBA.EXE";
        service.status = {state, 0, 0};
    }
    // Real processes, but an in-memory service manager. The environment points at the fixture's
    // manager and must not outlive it.
    HandoverEnvironment env() { return {runTool, &manager}; }

    // The script never touches this manager, so each test sets by hand the state the tool is
    // supposed to have left behind.
    InMemoryServiceManager manager;
};

TEST_F(OldToolTest, OlderToolGetsThePasswordAsArgumentAndTheServiceManagerJudges)
{
    serviceState(kServiceRunning);
    EXPECT_TRUE(InstalujSluzbu(t.ctx, env()));
    // The fifth argument is the password itself, not "-". Its quote, blank and brace arrive
    // unchanged as one argument.
    EXPECT_EQ(toolArguments(), (std::vector<std::string>{"/I", "zIvuz_Firma", "srv\\SQL2017", "sa",
                                                         "p\"a ss;}Účet", "/srv/Zuna služba"}));
    // The script copies its input on every install, so an empty file shows that the password was
    // not sent a second time.
    EXPECT_EQ(readFile(t.dir.path() / "stdin.txt"), "");
    ASSERT_EQ(t.ui.messages.size(), 1u);
    EXPECT_EQ(t.ui.messages[0].text, " Instalace dokončena ");
    EXPECT_EQ(t.ui.messages[0].caption, "Instalace služby");
    const std::string log = t.runLog();
    EXPECT_NE(log.find("starší protokol"), std::string::npos);
    // The password also has to stay out of the log on this path, where it is part of the command
    // line.
    EXPECT_EQ(log.find("Účet"), std::string::npos);
}

TEST_F(OldToolTest, OlderToolThatLeftNoRunningServiceIsAFailureShownAlsoWhenSilent)
{
    // The older tool exits with 0 whatever happened; the service manager tells the truth.
    t.ctx.state.TichyRezim = true;
    serviceState(kServiceStopped);
    EXPECT_FALSE(InstalujSluzbu(t.ctx, env()));
    // The failure is shown although TichyRezim is set.
    ASSERT_EQ(t.ui.messages.size(), 1u);
    EXPECT_EQ(t.ui.messages[0].caption, "Instalace služby");
    EXPECT_EQ(t.ui.messages[0].text.rfind("Služba ZUNASluzba_zIvuz_Firma po instalaci neběží", 0), 0u);
    EXPECT_TRUE(t.ctx.state.FBylaChyba);
    // Without this the removal would end before it reached the tool, as for any service that is
    // not installed.
    t.ctx.state.FSeznamDBZuna[0].JeInstalSluzba = true;
    // The tool again ends with 0, but the service is still in the manager, so the removal counts
    // as failed.
    EXPECT_FALSE(OdinstalaceSluzby(t.ctx, "", false, env()));
    EXPECT_EQ(t.ui.messages.back().caption, "Odinstalovat službu");
    EXPECT_EQ(t.ui.messages.back().text.rfind("Služba ZUNASluzba_zIvuz_Firma po odinstalaci stále existuje", 0), 0u);
    // Plays the part of a tool that did remove the service; the same call then succeeds.
    manager.services.clear();
    EXPECT_TRUE(OdinstalaceSluzby(t.ctx, "", false, env()));
    EXPECT_EQ(toolArguments(), (std::vector<std::string>{"/U", "zIvuz_Firma"}));
    EXPECT_EQ(t.ui.messages.back().text, " Odinstalace dokončena ");
    EXPECT_EQ(t.ui.messages.back().caption, "Odinstalovat službu");
}

TEST_F(OldToolTest, ToolWhoseHelpWindowWaitsIsEndedAndTakenForAnOlderOne)
{
    // "old" has to go as well: otherwise the script would still answer as an older tool once
    // "hang" is removed below.
    fs::remove(t.dir.path() / "old");
    test::writeFile(t.dir.path() / "hang", "");
    serviceState(kServiceRunning);
    HandoverEnvironment quick = env();
    // Far shorter than the script's 30 seconds of sleep, so the question can end only through the
    // time limit.
    quick.protocolTimeout = std::chrono::milliseconds(300);
    EXPECT_FALSE(toolSpeaksProtocol(toolProgramPath(t.ctx), runTool, quick.protocolTimeout));
    fs::remove(t.dir.path() / "hang");
    // The same script without "hang" gives the protocol line, so the refusal above came from the
    // waiting alone.
    EXPECT_TRUE(toolSpeaksProtocol(toolProgramPath(t.ctx), runTool));
}

TEST_F(HandoverTest, StoredToolGoesToAFolderOfItsOwnAndNeverOverTheShippedOne)
{
    // Kept so that the shipped tool can be compared byte for byte after the stored one is written.
    const std::string shipped = readFile(toolProgramPath(t.ctx));
    ASSERT_TRUE(Instal_ZunaSluzbaInstal(t.ctx));
    sql.onExact("select * from Rei_aktmoduly where SOUBOR =  'ZunaSluzbaInstal.exe' ",
                test::FakeAnswer::table(std::vector<std::string>{"SOUBOR", "ULOHA"}, {{std::string("ZunaSluzbaInstal.exe"), std::string("MZ-stored")}}));
    EXPECT_TRUE(writeStoredTool(t.ctx));
    EXPECT_EQ(readFile(storedToolPath(t.ctx)), "MZ-stored");
    // The folder of its own is what keeps the two apart.
    EXPECT_EQ(fs::path(storedToolPath(t.ctx)).parent_path(), t.dir.path() / "ZunaSluzbaInstal_DB");
    EXPECT_EQ(readFile(toolProgramPath(t.ctx)), shipped);
    // No row: nothing written, an error shown.
    sql.onExact("select * from Rei_aktmoduly where SOUBOR =  'ZunaSluzbaInstal.exe' ",
                test::FakeAnswer::table(std::vector<std::string>{"SOUBOR", "ULOHA"}, std::vector<DbRow>{}));
    // The file from the first half has to go, or the check below would find it and say nothing
    // about the second call.
    fs::remove(storedToolPath(t.ctx));
    EXPECT_FALSE(writeStoredTool(t.ctx));
    EXPECT_FALSE(fs::exists(storedToolPath(t.ctx)));
    EXPECT_EQ(t.ui.messages.back().text, "Program ZunaSluzbaInstal.exe není v databázi zIvuz_Firma");
}

TEST_F(HandoverTest, ServiceToBeInstalledOnlyOutsideTheAutomaticModes)
{
    SetupState &st = t.ctx.state;
    // Two records that do not qualify: zIvuz_B has the install flag off, and zIvuz_C has it on but
    // differs from the fixture's record in its fifth value.
    st.FSeznamDBZuna.push_back({"zIvuz_B", true, false, "", false, "", ""});
    st.FSeznamDBZuna.push_back({"zIvuz_C", true, true, "", true, "", ""});
    // One qualifying name is enough, wherever it stands in the list: zIvuz_B does not qualify,
    // zIvuz_Firma does.
    EXPECT_TRUE(JeInstalaceSluzby(t.ctx, {"zIvuz_B", "zIvuz_Firma"}));
    // A name without a record, "neni", counts as nothing to install and is no error.
    EXPECT_FALSE(JeInstalaceSluzby(t.ctx, {"zIvuz_B", "zIvuz_C", "neni"}));
    st.FSluzbaStart = true;
    // The same record qualified above, so FSluzbaStart alone turns the answer to false.
    EXPECT_FALSE(JeInstalaceSluzby(t.ctx, {"zIvuz_Firma"}));
}

} // namespace
} // namespace zuna::services
