// "/I": the build check, the service stopped and started around the files, the modules
// and the configuration file.
#include "tests/service_installer/tool_fixture.h"

#include "service_installer/tool_run.h"
#include "tests/platform/zip_builder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace zuna::test {
namespace {

namespace fs = std::filesystem;
using services::kServiceRunning;
using services::kServiceStopped;

// Runs whole installs through the fixture and compares the files on disk, the state of the fake
// service manager and the console lines. A fresh install fills the given folder, writes the
// configuration file and creates the service; with a service already installed, the files go to
// the folder that service runs from. The parameterised suites cover the age of the build and
// damaged archives. Answers of the fake server and installed services have to be set up before
// run, because the tool reads them during that call. The text below is the configuration file a
// default install must produce byte for byte.
const std::string kIniBytes = "[SQL]\r\n"
                              "server=srv\\SQL2017\r\n"
                              "user=sa\r\n"
                              "heslo=heslo\r\n"
                              "database=DB\r\n"
                              "log=0\r\n"
                              "CommandTimeout=8000\r\n"
                              "ProxyHost =\r\n"
                              "ProxyPass =\r\n"
                              "ProxyPort =\r\n"
                              "ProxyUser =\r\n"
                              "httptimeout=6000000\r\n";

class ToolInstallTest : public ToolFixture, public ::testing::Test {};

TEST_F(ToolInstallTest, FreshInstallWritesFilesAndIniThenCreatesAndStartsTheService)
{
    EXPECT_EQ(run(installArguments(folder)), installer::kExitSuccess);
    EXPECT_EQ(readFile(folder / "ZUNASLUZBA.EXE"), "MZ-service");
    EXPECT_EQ(modeOf(folder / "ZUNASLUZBA.EXE"), "0755");
    EXPECT_EQ(readFile(folder / "vslibrary.dll"), "MZ-library");
    EXPECT_EQ(modeOf(folder / "vslibrary.dll"), "0644");
    EXPECT_EQ(readFile(folder / "ZunaSluzba.ini"), kIniBytes);
    EXPECT_EQ(modeOf(folder / "ZunaSluzba.ini"), "0600");
    const auto &service = manager.services.at(kServiceName);
    EXPECT_EQ(service.binaryPath, (folder / "ZUNASLUZBA.EXE").string());
    EXPECT_EQ(service.loadOrderGroup, "System Reserved");
    EXPECT_EQ(service.status.dwCurrentState, kServiceRunning);
    EXPECT_EQ(lines(), std::vector<std::string>{"Služba ZUNASluzba_DB se nainstalovala a spustila"});
    // Nothing but the files of the run is left in the folder.
    int files = 0;
    for ([[maybe_unused]] const auto &entry : fs::directory_iterator(folder))
        ++files;
    // The three are the program, the library and the configuration file, so a temporary file left
    // in the folder would make it four.
    EXPECT_EQ(files, 3);
    // The module reads run on their own connection; the test-mode read on the first.
    const auto statements = sql.statements();
    ASSERT_FALSE(statements.empty());
    EXPECT_EQ(statements.front().sql, kBuildQuery);
    // The build query, the list query and one select for each of the two modules make four.
    EXPECT_EQ(sql.sqlTextsOf(2).size(), 4u);
    // The fixture registers no answer for this statement, yet the run above succeeds and its ini
    // has no TESTWEBSLUZBA line. The test mode is therefore optional for an install.
    EXPECT_EQ(sql.sqlTextsOf(1), std::vector<std::string>{"select dbo.if09_TESTWEBSLUZBA()"});
}

// The folder of the installed service wins over the folder on the command line: the new program
// lands in the old folder and the given one stays empty.
TEST_F(ToolInstallTest, InstalledRunningServiceGetsItsFilesInItsOwnFolderAndRunsAgain)
{
    const fs::path installed = dir.path() / "stara služba";
    fs::create_directories(installed);
    writeFile(installed / "ZUNASLUZBA.EXE", "old");
    writeFile(installed / "libxml2.dll", "old library");
    writeFile(installed / "zunasluzba.ini", "kept");
    installService(installed, kServiceRunning);
    EXPECT_EQ(run(installArguments(folder)), installer::kExitSuccess);
    EXPECT_EQ(readFile(installed / "ZUNASLUZBA.EXE"), "MZ-service");
    // No module carries this library; an install removes it from the service's folder all the
    // same.
    EXPECT_FALSE(fs::exists(installed / "libxml2.dll"));
    EXPECT_EQ(readFile(installed / "zunasluzba.ini"), "kept");
    // The kept file is spelled in lower case. On a file system that tells case apart, a lookup of
    // the exact name would miss it and put a second configuration file beside it.
    EXPECT_FALSE(fs::exists(installed / "ZunaSluzba.ini"));
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_EQ(manager.services.at(kServiceName).status.dwCurrentState, kServiceRunning);
    EXPECT_TRUE(lines().empty());
    // rfind with position 0 tests only the start of the text, so 0 means the call begins with
    // CreateService. The existing service has to be reused, not created again.
    for (const std::string &call : manager.calls)
        EXPECT_NE(call.rfind("CreateService", 0), 0u) << call;
}

TEST_F(ToolInstallTest, IniBelongsToTheFolderOwnerWhoRunsTheService)
{
    // Only a privileged process may give a folder to another user, so the test is skipped for an
    // ordinary one.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs the right to give a file away";
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    EXPECT_EQ(run(installArguments(folder)), installer::kExitSuccess);
    struct stat info {};
    ASSERT_EQ(::stat((folder / "ZunaSluzba.ini").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 65534u);
    // The mask drops the file type bits from st_mode and leaves the permission bits for the
    // comparison.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST_F(ToolInstallTest, IniNameTakenByALinkIsNotWrittenThrough)
{
    const fs::path elsewhere = dir.path() / "elsewhere.txt";
    writeFile(elsewhere, "untouched");
    // The link carries the configuration file's name in another letter case. It counts as an
    // existing file, so the tool neither follows it nor creates its own spelling next to it.
    fs::create_symlink(elsewhere, folder / "zunasluzba.INI");
    EXPECT_EQ(run(installArguments(folder)), installer::kExitSuccess);
    EXPECT_EQ(readFile(elsewhere), "untouched");
    EXPECT_FALSE(fs::exists(folder / "ZunaSluzba.ini"));
}

TEST_F(ToolInstallTest, SecondInstallKeepsTheIniWhenCredentialsChanged)
{
    ASSERT_EQ(run(installArguments(folder)), installer::kExitSuccess);
    // The first run left a running service whose program is in this same folder, so this run is a
    // reinstall. It succeeds with the new password but leaves the old one in the file.
    ASSERT_EQ(run(installArguments(folder, "nove-heslo")), installer::kExitSuccess);
    EXPECT_EQ(readFile(folder / "ZunaSluzba.ini"), kIniBytes);
}

// A refused stop does not end the run. The tool reports it, writes the files to the folder from
// the command line instead of the one in use, and then tries to start the service, which fails
// because the old instance still runs. That gives two messages with a reason each, and the failure
// code.
TEST_F(ToolInstallTest, StopThatFailsWritesTheLineAndPutsFilesIntoTheGivenFolder)
{
    const fs::path installed = dir.path() / "bezi";
    fs::create_directories(installed);
    installService(installed, kServiceRunning);
    manager.services.at(kServiceName).refuseStop = true;
    EXPECT_EQ(run(installArguments(folder)), installer::kExitFailure);
    const std::string path = (folder / "ZUNASLUZBA.EXE").string();
    EXPECT_EQ(lines(), (std::vector<std::string>{"Nelze zastavit službu ZUNASluzba_DB (" + path + ") ",
                                                 "Důvod: služba nedosáhla požadovaného stavu, její stav: běží",
                                                 "Službu ZUNASluzba_DB (" + path + ")  nelze spustit",
                                                 "Důvod: Již je spuštěna instance služby."}));
    EXPECT_EQ(readFile(folder / "ZUNASLUZBA.EXE"), "MZ-service");
    EXPECT_FALSE(fs::exists(installed / "ZUNASLUZBA.EXE"));
}

struct BuildCase {
    const char *name;
    // The stamp is a day, optionally followed by a time, as in "20170508 2359".
    const char *datum; // "" for no row
    bool accepted;
    std::vector<std::string> refusal; // the lines before the abort's line
};

class ToolBuildTest : public ToolFixture, public ::testing::TestWithParam<BuildCase> {};

TEST_P(ToolBuildTest, OldOrMissingServiceIsRefusedBeforeTheRunningServiceIsTouched)
{
    const BuildCase &c = GetParam();
    setBuild(c.datum);
    const fs::path installed = dir.path() / "bezi";
    fs::create_directories(installed);
    installService(installed, kServiceRunning);
    const int code = run(installArguments(folder));
    // An accepted build only has to get through the whole install; its files and messages are
    // checked by the other tests.
    if (c.accepted) {
        EXPECT_EQ(code, installer::kExitSuccess);
        return;
    }
    EXPECT_EQ(code, installer::kExitFailure);
    std::vector<std::string> expected = c.refusal;
    expected.push_back("EAbort: Operation aborted");
    EXPECT_EQ(lines(), expected);
    EXPECT_EQ(manager.services.at(kServiceName).status.dwCurrentState, kServiceRunning);
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_TRUE(fs::is_empty(installed));
    // A stop request would show up as a ControlService call. The state alone would not reveal a
    // service that was stopped and started again.
    for (const std::string &call : manager.calls)
        EXPECT_NE(call.rfind("ControlService", 0), 0u) << call;
}

// The limit is the day 20170509 itself. The last minute of the day before is still refused, while
// the bare date without a time is accepted. The case without a row gets its own wording, because
// there is no version to compare.
INSTANTIATE_TEST_SUITE_P(
    Builds, ToolBuildTest,
    ::testing::Values(
        BuildCase{"DayBefore", "20170508 2359", false,
                  {"Nelze spustit sluzbu, protože platná verze služby v nainstalované verzi na databázi DB musí být "
                   "od verze 20170509.",
                   " Nainstalujte aktuální reinstalaci."}},
        BuildCase{"FirstAccepted", "20170509", true, {}},
        BuildCase{"NoRow", "", false, {"Služba není v nainstalované verzi. ", "Nainstalujte aktuální reinstalaci."}}),
    [](const auto &info) { return std::string(info.param.name); });

// Each case: a module that cannot be extracted; the running service keeps its old files
// and runs again.
struct DamageCase {
    const char *name;
    std::string archive;
    // Only the start of the last console line is compared, so whatever the tool adds after this
    // text does not matter.
    const char *line;
};

class ToolDamageTest : public ToolFixture, public ::testing::TestWithParam<DamageCase> {};

TEST_P(ToolDamageTest, OldFilesStayAndTheOldServiceRunsAgain)
{
    const fs::path installed = dir.path() / "bezi";
    fs::create_directories(installed);
    writeFile(installed / "ZUNASLUZBA.EXE", "old");
    writeFile(installed / "libxml2.dll", "old library");
    installService(installed, kServiceRunning);
    // The program is a good plain module and only the library is damaged. Finding the old program
    // afterwards proves that a good module is not put in place when another one of the same run
    // fails.
    setModules({{"zunasluzba.exe", "MZ-new"}, {"vslibrary.dll", GetParam().archive, true}});
    EXPECT_EQ(run(installArguments(folder)), installer::kExitFailure);
    EXPECT_EQ(readFile(installed / "ZUNASLUZBA.EXE"), "old");
    EXPECT_EQ(readFile(installed / "libxml2.dll"), "old library");
    EXPECT_FALSE(fs::exists(dir.path() / "x"));
    EXPECT_FALSE(fs::exists(installed / "ZunaSluzba.ini"));
    // Only the two files that were there: no temporary is left behind.
    int files = 0;
    for ([[maybe_unused]] const auto &entry : fs::directory_iterator(installed))
        ++files;
    EXPECT_EQ(files, 2);
    // The service has to run again although the install failed, now with the files it had before.
    EXPECT_EQ(manager.services.at(kServiceName).status.dwCurrentState, kServiceRunning);
    ASSERT_FALSE(lines().empty());
    EXPECT_EQ(lines().back().rfind(GetParam().line, 0), 0u) << lines().back();
}

// The first archive has only the leading signature of a zip. The second is cut to 60 bytes: the
// local header takes 30 and the name 13, so at most 17 bytes of data remain and the directory at
// the end of the archive is gone. The third is a well-formed archive whose second entry climbs out
// of the folder, so one good entry does not save the module.
INSTANTIATE_TEST_SUITE_P(
    Archives, ToolDamageTest,
    ::testing::Values(DamageCase{"NotAZip", "PK\x03\x04 broken", "EZipMaster: vslibrary.dll: "},
                      DamageCase{"Truncated",
                                 ToolFixture::zipOf({{"vslibrary.dll", std::string(5000, 'a')}}).substr(0, 60),
                                 "EZipMaster: vslibrary.dll: "},
                      DamageCase{"LeavesFolder", ToolFixture::zipOf({{"ok.dll", "a"}, {"../../x", "evil"}}),
                                 "EZipMaster: vslibrary.dll: ../../x"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ToolInstallTest, ZippedModuleWithSeveralFilesExtractsThemAll)
{
    // The module name has mixed case and a trailing blank, and the entry in the archive is spelled
    // in lower case. Both must still be recognised as the service program, which ends up as
    // ZUNASLUZBA.EXE with the executable mode.
    setModules({{"ZUNASLUZBA.exe ", ToolFixture::zipOf({{"zunasluzba.exe", "MZ-zip"}, {"a.dll", "A"},
                                                         {"sub/b.dat", "B"}}),
                 true}});
    EXPECT_EQ(run(installArguments(folder)), installer::kExitSuccess);
    EXPECT_EQ(readFile(folder / "ZUNASLUZBA.EXE"), "MZ-zip");
    EXPECT_EQ(modeOf(folder / "ZUNASLUZBA.EXE"), "0755");
    EXPECT_EQ(readFile(folder / "a.dll"), "A");
    EXPECT_EQ(readFile(folder / "sub" / "b.dat"), "B");
    // The entry's own spelling must not stay behind as a second copy of the program.
    EXPECT_FALSE(fs::exists(folder / "zunasluzba.exe"));
}

TEST_F(ToolInstallTest, TestWebServicesAddTheLineAndTheNotice)
{
    sql.onExact("select dbo.if09_TESTWEBSLUZBA()", FakeAnswer::table({"x"}, {{std::string("1")}}));
    EXPECT_EQ(run(installArguments(folder)), installer::kExitSuccess);
    std::string expected = kIniBytes;
    // The extra line belongs right before httptimeout, after the proxy lines; the rest of the file
    // is unchanged.
    expected.insert(expected.find("httptimeout"), "TESTWEBSLUZBA=1\r\n");
    EXPECT_EQ(readFile(folder / "ZunaSluzba.ini"), expected);
    EXPECT_EQ(lines().front(), " Zapnul se testovací rešim webových služeb ");
}

TEST_F(ToolInstallTest, PasswordFromStandardInputReachesTheIniAndNoConsoleLine)
{
    // The password mixes a quote, a semicolon, a brace, a double quote and letters outside ASCII,
    // so cutting or escaping at one of them would change it in the file.
    const std::string password = "p'a;ss}\"Účet";
    // The server's error repeats the password, so it could reach the console through the message.
    // The failed query itself does not stop the install.
    sql.onExact("select dbo.if09_TESTWEBSLUZBA()",
                FakeAnswer::error(208, "Invalid object name 'dbo.if09_TESTWEBSLUZBA' " + password, "42S02"));
    // A dash as the password means standard input. Only the first line counts, and its CR LF is
    // not part of the password.
    EXPECT_EQ(run(installArguments(folder, "-"), password + "\r\nnext line\n"), installer::kExitSuccess);
    EXPECT_NE(readFile(folder / "ZunaSluzba.ini").find("\r\nheslo=" + password + "\r\n"), std::string::npos);
    EXPECT_NE(output.find(" Native error 208"), std::string::npos);
    EXPECT_EQ(output.find(password), std::string::npos) << output;
    // The tail is looked for separately: masking that ended at the semicolon or the double quote
    // would leave just this part visible.
    EXPECT_EQ(output.find("Účet"), std::string::npos) << output;
}

TEST_F(ToolInstallTest, RefusedLoginEndsBeforeAnythingIsStoppedOrWritten)
{
    const fs::path installed = dir.path() / "bezi";
    fs::create_directories(installed);
    installService(installed, kServiceRunning);
    sql.refuseLogin({DbError{"Login failed for user 'sa'. PWD=tajne", 18456, "28000"}});
    EXPECT_EQ(run(installArguments(folder, "tajne")), installer::kExitFailure);
    ASSERT_EQ(lines().size(), 1u);
    // Only the start is compared, because the rest of the server's text holds the password, which
    // must not appear in the output.
    EXPECT_EQ(lines()[0].rfind("EOleException: Login failed for user 'sa'.", 0), 0u);
    EXPECT_EQ(output.find("tajne"), std::string::npos);
    EXPECT_EQ(manager.services.at(kServiceName).status.dwCurrentState, kServiceRunning);
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(ToolInstallTest, ProviderErrorWritesEachErrorLastFirstThenTheSummary)
{
    FakeAnswer answer;
    answer.kind = FakeAnswer::Kind::Error;
    // Both errors come from one statement. The console lists them from the last to the first,
    // while the summary keeps this order and takes its ErrorCode, 208, from the first.
    answer.errors = {{"Invalid object name 'Rei_aktmoduly'.", 208, "42S02"},
                     {"Statement(s) could not be prepared.", 8180, "42000"}};
    sql.onExact(kListQuery, answer);
    EXPECT_EQ(run(installArguments(folder)), installer::kExitFailure);
    const auto out = lines();
    // Two errors with four lines each make eight, and the summary adds at least one more. The
    // check has to stop the test here, since the next line reads eight elements.
    ASSERT_GE(out.size(), 9u) << output;
    const std::vector<std::string> errors(out.begin(), out.begin() + 8);
    EXPECT_EQ(errors, (std::vector<std::string>{" InfoMessage: Statement(s) could not be prepared.",
                                                " Native error 8180", " Number 8180", " sql state 42000",
                                                " InfoMessage: Invalid object name 'Rei_aktmoduly'.",
                                                " Native error 208", " Number 208", " sql state 42S02"}));
    const std::string summary = "Chyba sql příkazu: Invalid object name 'Rei_aktmoduly'. Statement(s) could not be "
                                "prepared. ErrorCode 208\n\n\n\"" +
                                std::string(kListQuery) + "\n\" DatabaseDB";
    // The summary contains line breaks, so it is searched in the raw output rather than in the
    // split lines. It appears twice in a row, the second time after "Exception: ".
    EXPECT_NE(output.find(summary + "\nException: " + summary + "\n"), std::string::npos) << output;
    EXPECT_TRUE(fs::is_empty(folder));
}

} // namespace
} // namespace zuna::test
