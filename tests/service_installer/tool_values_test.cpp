// "/I" refuses values that cannot be written before it touches anything, and its messages
// say what happened: success only once the service runs, failures with their reason.
#include "tests/service_installer/tool_fixture.h"

#include "service_installer/service_ini.h"
#include "service_installer/tool_run.h"

#include <gtest/gtest.h>

#include <sstream>

namespace zuna::test {
namespace {

namespace fs = std::filesystem;
using services::kServiceRunning;
using services::kServiceStopped;
using services::kServiceStartPending;

// Checks that unusable parameters are refused before any effect and that the messages match what
// really happened. The parameterised suite sends one bad value for each case through the whole
// tool and then looks for traces in the database, the service manager and the folders. The single
// tests after it cover accepted blanks, failed starts and stops and the protocol question. The
// last test calls the writer of the configuration file directly, which refuses control characters
// itself and does not rely on the tool's earlier check.
struct ValueCase {
    const char *name;
    std::vector<std::string> arguments; // after "/I"
    std::string input;
    const char *refusal;
    friend void PrintTo(const ValueCase &c, std::ostream *os) { *os << c.name; }
};

class ToolValueTest : public ToolFixture, public ::testing::TestWithParam<ValueCase> {};

TEST_P(ToolValueTest, RefusedBeforeAnythingIsStoppedCreatedOrWritten)
{
    const fs::path installed = dir.path() / "bezi";
    fs::create_directories(installed);
    writeFile(installed / "ZUNASLUZBA.EXE", "old");
    installService(installed, kServiceRunning);
    const auto &c = GetParam();
    std::vector<std::string> arguments{"/I"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    EXPECT_EQ(run(arguments, c.input), installer::kExitUsage);
    // The refusal must be the only line after the build stamp, so one bad value gives one message.
    EXPECT_EQ(lines(), std::vector<std::string>{c.refusal});
    // Not even the build query may have been sent, so the values are judged before the database is
    // used.
    EXPECT_TRUE(sql.statements().empty());
    EXPECT_EQ(manager.services.size(), 1u);
    EXPECT_EQ(manager.services.at(kServiceName).status.dwCurrentState, kServiceRunning);
    EXPECT_EQ(readFile(installed / "ZUNASLUZBA.EXE"), "old");
    // Only the folders the test made: none for the refused values.
    int entries = 0;
    for ([[maybe_unused]] const auto &entry : fs::recursive_directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 3) << "bezi, bezi/ZUNASLUZBA.EXE and the fixture's own folder";
    // The fifth argument is the target folder. It lies outside the fixture's directory, so the
    // count above would not notice it.
    EXPECT_FALSE(fs::exists(c.arguments[4]));
}

// Gives each case its own target outside the fixture's directory. The cases are built before a
// fixture exists, so they cannot use its temporary folder.
std::string under(const char *name)
{
    return "/tmp/zuna-values-" + std::string(name);
}

// Input from standard input follows the same rules as the command line. In the lone carriage
// return case only the CR LF at the end closes the line, so the earlier CR stays in the value and
// is refused. The NUL case needs its length of 5 (p, w, NUL, x, line feed), since a plain literal
// would end after "pw". The last two cases pass the general checks and fail only on the rules for
// the service unit.
INSTANTIATE_TEST_SUITE_P(
    Values, ToolValueTest,
    ::testing::Values(
        ValueCase{"LineBreakInDatabase", {"DB\nExecStartPre=/bin/sh", "srv", "sa", "pw", under("a")}, "",
                  "Parametr DATABAZE obsahuje konec řádku nebo jiný řídicí znak."},
        ValueCase{"CarriageReturnInPassword", {"DB", "srv", "sa", "pw\rlog=1", under("b")}, "",
                  "Parametr HESLO obsahuje konec řádku nebo jiný řídicí znak."},
        ValueCase{"LoneCarriageReturnOnInput", {"DB", "srv", "sa", "-", under("c")}, "pw\rlog=1\r\n",
                  "Parametr HESLO obsahuje konec řádku nebo jiný řídicí znak."},
        ValueCase{"NulOnInput", {"DB", "srv", "sa", "-", under("d")}, std::string("pw\0x\n", 5),
                  "Parametr HESLO obsahuje konec řádku nebo jiný řídicí znak."},
        ValueCase{"TabInUser", {"DB", "srv", "s\ta", "pw", under("e")}, "",
                  "Parametr UZIVATEL obsahuje konec řádku nebo jiný řídicí znak."},
        ValueCase{"BlankAfterServer", {"DB", "srv ", "sa", "pw", under("f")}, "",
                  "Parametr SQLSERVER začíná nebo končí mezerou."},
        ValueCase{"BlankBeforeUser", {"DB", "srv", " sa", "pw", under("g")}, "",
                  "Parametr UZIVATEL začíná nebo končí mezerou."},
        ValueCase{"BlankAfterFolder", {"DB", "srv", "sa", "pw", under("h") + " "}, "",
                  "Parametr CESTA_ZUNA_SLUZBA začíná nebo končí mezerou."},
        ValueCase{"BackslashEndingDatabase", {"DB\\", "srv", "sa", "pw", under("i")}, "",
                  "Parametry nelze zapsat do jednotky služby: Description: hodnota končí znakem \\"},
        ValueCase{"QuoteInFolder", {"DB", "srv", "sa", "pw", under("j\"k")}, "",
                  "Parametry nelze zapsat do jednotky služby: ExecStart: cesta programu musí být absolutní a bez "
                  "uvozovek a zpětných lomítek"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ToolInstallTestBase, PasswordWithBlanksIsPassedOnAsTyped)
{
    // Blanks at the ends are refused for the server, the user and the folder, but they may belong
    // to a password, so they must reach the file untouched.
    EXPECT_EQ(run(installArguments(folder, " heslo s mezerou ")), installer::kExitSuccess) << output;
    EXPECT_NE(readFile(folder / "ZunaSluzba.ini").find("\r\nheslo= heslo s mezerou \r\n"), std::string::npos);
}

TEST_F(ToolInstallTestBase, SuccessIsReportedOnlyAfterTheStartSucceeded)
{
    // The new service reports a pending start and then settles as stopped. The creation succeeded,
    // but the console may not claim success: it has to hold the start failure and the state
    // reached.
    manager.afterStartOfCreated = {{kServiceStartPending, 1, 2000}, {kServiceStopped, 0, 0}};
    EXPECT_EQ(run(installArguments(folder)), installer::kExitFailure);
    const std::string path = (folder / "ZUNASLUZBA.EXE").string();
    EXPECT_EQ(lines(), (std::vector<std::string>{"Službu ZUNASluzba_DB (" + path + ")  nelze spustit",
                                                 "Důvod: služba nedosáhla požadovaného stavu, její stav: zastavena"}));
}

TEST_F(ToolInstallTestBase, StopAndStartFailuresSayWhy)
{
    // The fixture starts without services, so the stop fails on a missing one.
    EXPECT_EQ(run({"/K", "DB"}), installer::kExitFailure);
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "Nelze zastavit službu",
                           "Důvod: Zadaná služba neexistuje jako nainstalovaná služba."}));
    // From here the manager itself refuses to open, so the same kind of command fails earlier and
    // with another reason.
    manager.refuseManager = true;
    EXPECT_EQ(run({"/S", "DB"}), installer::kExitFailure);
    EXPECT_EQ(lines(), (std::vector<std::string>{"Nelze spustit službu", "Důvod: Přístup byl odepřen."}));
}

TEST_F(ToolInstallTestBase, MissingSystemctlIsNamedInTheReason)
{
    // The file in the tool's own folder points Systemctl at a program that does not exist.
    writeFile(dir.path() / "setupzuna.local.ini", "[SERVICE]\r\nSystemctl=" + (dir.path() / "nic").string() + "\r\n");
    std::istringstream in;
    std::ostringstream out;
    // run always passes the fake manager, so this test builds its own environment with none. Only
    // then does the tool reach for the configured systemctl.
    installer::ToolEnvironment env{sql.factory(), nullptr, clock, dir.path().string(), {}};
    EXPECT_EQ(installer::runServiceInstaller({"/K", "DB"}, in, out, env), installer::kExitFailure);
    EXPECT_NE(out.str().find("Nelze zastavit službu\nDůvod: Chyba 31 (" + (dir.path() / "nic").string() +
                             ": No such file or directory)\n"),
              std::string::npos)
        << out.str();
}

TEST_F(ToolInstallTestBase, ProtocolQuestionIsAnsweredWithoutAnyAction)
{
    EXPECT_EQ(run({"/PROTOKOL"}), installer::kExitSuccess);
    EXPECT_EQ(lines(), std::vector<std::string>{"ZunaSluzbaInstal protokol 2"});
    EXPECT_TRUE(manager.calls.empty());
}

} // namespace
} // namespace zuna::test

namespace zuna::test {
namespace {

TEST(ServiceIniTextTest, ValueWithAControlCharacterIsRefusedByTheWriter)
{
    installer::ToolRun run{"/I", "DB", "srv", "sa", "pw", "/x", "/x/ZUNASLUZBA.EXE", "ZUNASluzba_DB"};
    // The plain values are accepted first, so the refusals below come from the changed field
    // alone.
    ASSERT_TRUE(installer::serviceIniText(run, false));
    // The NUL value is given with its length, because a plain literal would lose the very
    // character under test.
    for (const std::string &bad : std::vector<std::string>{"pw\rlog=1", "pw\nlog=1", std::string("pw\0", 3), "pw\x1b"}) {
        run.password = bad;
        const auto text = installer::serviceIniText(run, false);
        ASSERT_FALSE(text);
        EXPECT_EQ(text.error(), "ZunaSluzba.ini: hodnota obsahuje konec řádku nebo jiný řídicí znak, soubor se nezapíše");
    }
    run.password = "pw";
    // The password is good again, so this refusal shows that the server value is checked too.
    run.server = "srv\r\n[SQL]";
    EXPECT_FALSE(installer::serviceIniText(run, false));
}

} // namespace
} // namespace zuna::test
