// "/R", "/U", "/K", "/S", the help and the exit codes.
#include "tests/service_installer/tool_fixture.h"

#include "service_installer/tool_arguments.h"
#include "service_installer/tool_run.h"

#include <gtest/gtest.h>

#include <regex>

namespace zuna::test {
namespace {

using services::kServiceRunning;
using services::kServiceStopped;

class ToolActionsTest : public ToolFixture, public ::testing::Test {};

TEST_F(ToolActionsTest, EveryRunStartsWithTheBuildStamp)
{
    // No service is registered, so there is nothing to stop; the stamp with its twelve digits must
    // come first all the same.
    run({"/K", "DB"});
    EXPECT_TRUE(std::regex_search(output, std::regex("^DATECOMPILE:[0-9]{12}\n")));
}

TEST_F(ToolActionsTest, RestartStopsAndStartsTheService)
{
    installService(folder, kServiceRunning);
    EXPECT_EQ(run({"/R", "DB"}), installer::kExitSuccess);
    // A successful restart writes nothing besides the stamp, which lines() leaves out.
    EXPECT_TRUE(lines().empty());
    EXPECT_EQ(manager.services.at(kServiceName).status.dwCurrentState, kServiceRunning);
    // The manager records other calls too; only the stop and start requests are kept, so the test
    // fixes their order and not the queries between them. Control code 1 is the stop request.
    std::vector<std::string> requests;
    for (const std::string &call : manager.calls)
        if (call == "StartService" || call.rfind("ControlService", 0) == 0)
            requests.push_back(call);
    EXPECT_EQ(requests, (std::vector<std::string>{"ControlService 1", "StartService"}));
}

TEST_F(ToolActionsTest, RestartTriesTheStartEvenWhenTheStopFails)
{
    installService(folder, kServiceRunning);
    // The service stays in the running state, so the start that follows is refused as well. Both
    // failures must be reported, which shows that the start was tried.
    manager.services.at(kServiceName).refuseStop = true;
    EXPECT_EQ(run({"/R", "DB"}), installer::kExitFailure);
    EXPECT_EQ(lines(), (std::vector<std::string>{"Nelze zastavit službu",
                                                 "Důvod: služba nedosáhla požadovaného stavu, její stav: běží",
                                                 "Nelze spustit službu", "Důvod: Již je spuštěna instance služby."}));
}

TEST_F(ToolActionsTest, RemovalOfAMissingServiceWritesTheThreeLines)
{
    // The failed stop doesn't end the run: the removal is still tried and reports its own reason.
    EXPECT_EQ(run({"/U", "DB"}), installer::kExitFailure);
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "Nelze zastavit službu", "Důvod: Zadaná služba neexistuje jako nainstalovaná služba.",
                           "Odinstalace služby ZUNASluzba_DB",
                           "Nelze provést odinstalaci služby ZUNASluzba_DB Zadaná služba neexistuje jako "
                           "nainstalovaná služba."}));
}

TEST_F(ToolActionsTest, RemovalStopsAndRemovesButLeavesTheFiles)
{
    // Stands for a file of the service that the removal must leave alone.
    writeFile(folder / "ZunaSluzba.ini", "kept");
    installService(folder, kServiceRunning);
    EXPECT_EQ(run({"/U", "DB"}), installer::kExitSuccess);
    EXPECT_EQ(lines(), (std::vector<std::string>{"Odinstalace služby ZUNASluzba_DB",
                                                 "Služba ZUNASluzba_DB je odinstalována!"}));
    // The entry itself must be gone, not just stopped.
    EXPECT_FALSE(manager.services.contains(kServiceName));
    EXPECT_EQ(readFile(folder / "ZunaSluzba.ini"), "kept");
}

TEST_F(ToolActionsTest, StopAndStartReportTheirOutcome)
{
    // The runs below build on each other: each finds the service in the state the previous one
    // left. The output is that of the latest run alone.
    installService(folder, kServiceRunning);
    EXPECT_EQ(run({"/S", "DB"}), installer::kExitFailure);
    EXPECT_EQ(lines(), (std::vector<std::string>{"Nelze spustit službu", "Důvod: Již je spuštěna instance služby."}));
    EXPECT_EQ(run({"/K", "DB"}), installer::kExitSuccess);
    EXPECT_TRUE(lines().empty());
    EXPECT_EQ(manager.services.at(kServiceName).status.dwCurrentState, kServiceStopped);
    // Stopping a stopped service counts as success, while starting a running one, as above, is a
    // failure.
    EXPECT_EQ(run({"/K", "DB"}), installer::kExitSuccess);
    EXPECT_EQ(run({"/S", "DB"}), installer::kExitSuccess);
    EXPECT_EQ(manager.services.at(kServiceName).status.dwCurrentState, kServiceRunning);
    // JINA was never registered, so its service isn't found although the one for DB exists.
    EXPECT_EQ(run({"/K", "JINA"}), installer::kExitFailure);
    EXPECT_EQ(lines(), (std::vector<std::string>{"Nelze zastavit službu",
                                                 "Důvod: Zadaná služba neexistuje jako nainstalovaná služba."}));
}

// An argument list that must lead to the help, with the exit code that tells a request for help
// from wrong usage.
struct HelpCase {
    const char *name;
    std::vector<std::string> arguments;
    int exitCode;
};

class ToolHelpTest : public ToolFixture, public ::testing::TestWithParam<HelpCase> {};

TEST_P(ToolHelpTest, ShowsTheHelpOnStandardOutputAndDoesNothingElse)
{
    EXPECT_EQ(run(GetParam().arguments), GetParam().exitCode);
    std::string help = installer::helpText();
    // The help text has CRLF line ends but the output is compared with LF. Erasing one character
    // at the match removes the CR, and the search goes on from the LF left there: "a\r\nb" becomes
    // "a\nb".
    for (std::size_t at = help.find("\r\n"); at != std::string::npos; at = help.find("\r\n", at))
        help.erase(at, 1);
    // Skips the stamp line, so the rest has to be exactly the help and one more line end.
    const std::size_t stampEnd = output.find('\n') + 1;
    EXPECT_EQ(output.substr(stampEnd), help + "\n");
    // Neither the service manager nor the database may be touched, even when the arguments name a
    // database.
    EXPECT_TRUE(manager.calls.empty());
    EXPECT_TRUE(sql.sqlTexts().empty());
}

// Only "/h" succeeds. LowerCase has a complete list for an installation, so the small letter alone
// makes it wrong; InstallWithoutFolder is the same list without its last argument.
INSTANTIATE_TEST_SUITE_P(
    Arguments, ToolHelpTest,
    ::testing::Values(HelpCase{"None", {}, installer::kExitUsage},
                      HelpCase{"HelpSwitch", {"/h"}, installer::kExitSuccess},
                      HelpCase{"LowerCase", {"/i", "DB", "s", "u", "p", "/tmp/x"}, installer::kExitUsage},
                      HelpCase{"Unknown", {"-I", "DB"}, installer::kExitUsage},
                      HelpCase{"InstallWithoutFolder", {"/I", "DB", "s", "u", "p"}, installer::kExitUsage},
                      HelpCase{"StartWithoutDatabase", {"/S"}, installer::kExitUsage}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ToolArgumentsTest, FolderWithOrWithoutTrailingDelimiterGivesTheSameProgramPath)
{
    EXPECT_EQ(installer::serviceProgramPath("/srv/zuna/"), installer::serviceProgramPath("/srv/zuna"));
    // All trailing delimiters are dropped before the program name is added, not just one.
    EXPECT_EQ(installer::serviceProgramPath("/srv/zuna//"), "/srv/zuna/ZUNASLUZBA.EXE");
}

TEST(ToolArgumentsTest, DashReadsThePasswordLineFromInput)
{
    // The password ends at the line end, and neither CR nor LF belongs to it; the space and the
    // accented letter have to survive.
    std::istringstream in("tajné heslo\r\nrest");
    const auto run = installer::readToolArguments({"/I", "DB", "s", "u", "-", "/x"}, in);
    EXPECT_EQ(run.password, "tajné heslo");
    std::istringstream unused("ignored");
    // Only a single dash means input; "--" is taken as the password itself and the stream's text
    // must not appear.
    EXPECT_EQ(installer::readToolArguments({"/I", "DB", "s", "u", "--", "/x"}, unused).password, "--");
    // The service name is the fixed prefix followed by the database name, with its letters
    // unchanged.
    EXPECT_EQ(installer::readToolArguments({"/K", "Účto"}, unused).serviceName, "ZUNASluzba_Účto");
}

} // namespace
} // namespace zuna::test
