// The systemd backend against a stand-in systemctl, and its unit files against systemd's
// own verifier.
#include "services/systemd_service_manager.h"

#include "services/service_control.h"
#include "services/systemd_unit.h"
#include "tests/services/systemctl_standin.h"
#include "tests/support/test_context.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zuna::services {
namespace {

namespace fs = std::filesystem;
using test::readFile;

// Files the fixture creates belong to the effective user, and the expected unit names the folder's
// owner in User=.
std::string ownUser()
{
    return ::getpwuid(::geteuid())->pw_name;
}

// Joins the systemd backend to a script in the place of systemctl and to a clock moved by hand, so
// real unit files are written while no real service is touched and no test waits.
class SystemdTest : public ::testing::Test {
  protected:
    SystemdTest()
    {
        fs::create_directories(serviceFolder);
        program = (serviceFolder / "ZUNASLUZBA.EXE").string();
        test::writeFile(program, "#!/bin/sh\nexit 0\n");
        // Set explicitly, so the umask has no say. Group and others may read but not write, since
        // a root-owned folder that others may write is refused.
        fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
        fs::permissions(serviceFolder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                           fs::perms::others_read | fs::perms::others_exec);
    }

    // Drops the calls that begin with the prefix. The tests use it to hide the "show" queries,
    // whose number depends on the waiting, and to compare the requests exactly.
    std::vector<std::string> callsWithout(const std::string &prefix) const
    {
        std::vector<std::string> out;
        for (const std::string &call : systemctl.calls())
            if (call.rfind(prefix, 0) != 0)
                out.push_back(call);
        return out;
    }

    // The order of these members matters: the script needs the folder of the context, the manager
    // needs the script's paths, and the host refers to both context and manager.
    test::TestContext t;
    test::SystemctlStandIn systemctl{t.dir.path() / "sd"};
    // The pause moves the test clock instead of sleeping, so a wait of 90 seconds passes at once
    // and can still be measured.
    SystemdServiceManager manager{{systemctl.program(), systemctl.unitFolder()},
                                  [this](std::uint32_t ms) { t.clock.advance(std::chrono::milliseconds(ms)); }};
    ServiceHost host{t.ctx, manager, false};
    // Blanks, a percent, a dollar and Czech letters: each must reach systemd as itself.
    fs::path serviceFolder = t.dir.path() / "Zuna služba 100% $HOME";
    std::string program;
};

TEST_F(SystemdTest, CreateWritesTheUnitReloadsAndEnables)
{
    ASSERT_TRUE(InstalaceSluzby(host, "ZUNASluzba_Účto", "ZUNASluzba_Účto", "System Reserved", program, false));
    // Bytes outside ASCII are escaped one by one: Ú is c3 9a in UTF-8 and č is c4 8d. The
    // underscore and the plain letters stay.
    const std::string unit = "ZUNASluzba_\\xc3\\x9a\\xc4\\x8dto.service";
    const std::string folder = serviceFolder.string();
    // The percent sign is doubled because systemd reads a single one as the start of a specifier.
    // The dollar stays as it is, and only ExecStart puts its path in quotes.
    const std::string expected = "[Unit]\n"
                                 "Description=ZUNASluzba_Účto\n"
                                 "After=network-online.target\n"
                                 "Wants=network-online.target\n"
                                 "\n[Service]\n"
                                 "Type=exec\n"
                                 "ExecStart=\"" + t.dir.path().string() +
                                 "/Zuna služba 100%% $HOME/ZUNASLUZBA.EXE\"\n"
                                 "WorkingDirectory=" + t.dir.path().string() + "/Zuna služba 100%% $HOME\n"
                                 "User=" + ownUser() + "\n"
                                 "Restart=no\n"
                                 "\n[Install]\n"
                                 "WantedBy=multi-user.target\n";
    EXPECT_EQ(readFile(fs::path(systemctl.unitFolder()) / unit), expected);
    // The reload comes first, so that systemd knows the new file by the time it is enabled.
    EXPECT_EQ(systemctl.calls(), (std::vector<std::string>{"--no-ask-password --no-pager daemon-reload",
                                                           "--no-ask-password --no-pager enable " + unit}));
    EXPECT_EQ(t.ui.messages.back().text, "Služba ZUNASluzba_Účto se nainstalovala a spustila");
}

TEST_F(SystemdTest, WrittenUnitPassesSystemdVerify)
{
    ASSERT_TRUE(InstalaceSluzby(host, "ZUNASluzba_A", "ZUNASluzba_A", "", program, false));
    // Single quotes keep the shell from splitting or expanding the path, and the verifier's
    // complaints go to a file the test can read.
    const auto verify = std::string("systemd-analyze verify '") + systemctl.unitFolder() +
                        "/ZUNASluzba_A.service' 2>" + t.dir.file("verify.txt");
    EXPECT_EQ(std::system(verify.c_str()), 0) << readFile(t.dir.file("verify.txt"));
    // The verifier can warn and still exit with 0, so its output has to be empty as well.
    EXPECT_EQ(readFile(t.dir.file("verify.txt")), "");
}

TEST_F(SystemdTest, CreateRefusesAnExistingUnitAndLeavesIt)
{
    // This text is no valid unit, so any rewriting of the file would show in the comparison below.
    test::writeFile(fs::path(systemctl.unitFolder()) / "ZUNASluzba_A.service", "mine");
    EXPECT_FALSE(InstalaceSluzby(host, "ZUNASluzba_A", "ZUNASluzba_A", "", program, false));
    EXPECT_EQ(t.ui.messages.back().text, "Nelze provést instalaci služby ZUNASluzba_A Zadaná služba již existuje.");
    EXPECT_EQ(readFile(fs::path(systemctl.unitFolder()) / "ZUNASluzba_A.service"), "mine");
    // The existing file alone leads to the refusal, before systemctl is asked for anything.
    EXPECT_TRUE(systemctl.calls().empty());
}

TEST_F(SystemdTest, FailedEnableTakesTheUnitBack)
{
    systemctl.failVerb("enable");
    EXPECT_FALSE(InstalaceSluzby(host, "ZUNASluzba_A", "ZUNASluzba_A", "", program, false));
    // The file was written before enable failed. Left behind, it would make the next attempt fail
    // as an existing service.
    EXPECT_FALSE(fs::exists(fs::path(systemctl.unitFolder()) / "ZUNASluzba_A.service"));
    // What systemctl wrote to its error output reaches the user's message.
    EXPECT_NE(t.ui.messages.back().text.find("Access denied"), std::string::npos);
}

TEST_F(SystemdTest, RootOwnedFolderThatOthersMayWriteIsRefused)
{
    // Only under root does the fixture's folder belong to root, and only root may give it to
    // another user below.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs a folder owned by root";
    // Now everybody may write into the folder, so anybody could exchange a program that would run
    // as root.
    fs::permissions(serviceFolder, fs::perms::all);
    EXPECT_FALSE(InstalaceSluzby(host, "ZUNASluzba_A", "ZUNASluzba_A", "", program, false));
    EXPECT_FALSE(fs::exists(fs::path(systemctl.unitFolder()) / "ZUNASluzba_A.service"));
    // The permissions stay as open as before; only the owner changes. The install is then
    // accepted, and the service runs as that owner and not as root.
    ASSERT_EQ(::chown(serviceFolder.c_str(), 65534, 65534), 0);
    ASSERT_TRUE(InstalaceSluzby(host, "ZUNASluzba_A", "ZUNASluzba_A", "", program, false));
    // The line breaks on both sides make sure that the whole line is matched. The name is looked
    // up because it differs between systems.
    EXPECT_NE(readFile(fs::path(systemctl.unitFolder()) / "ZUNASluzba_A.service")
                  .find("\nUser=" + std::string(::getpwuid(65534)->pw_name) + "\n"),
              std::string::npos);
}

TEST_F(SystemdTest, ManagerRefusesForeignMachineAndFullAccessWithoutWritableUnitFolder)
{
    // Handle 0 means failure, and the reason is then read from lastError.
    EXPECT_EQ(manager.openManager("JINY-SERVER", kScManagerConnect), 0u);
    EXPECT_EQ(manager.lastError(), kErrorInvalidComputerName);
    const ServiceHandle local = manager.openManager("", kScManagerAllAccess);
    EXPECT_NE(local, 0u);
    manager.closeHandle(local);
    // "chybi" is never created, so this manager has no unit folder to write to.
    SystemdServiceManager unwritable{{systemctl.program(), (t.dir.path() / "chybi").string()}};
    EXPECT_EQ(unwritable.openManager("", kScManagerAllAccess), 0u);
    // Connecting alone writes nothing, so the missing unit folder does not matter here.
    EXPECT_NE(unwritable.openManager("", kScManagerConnect), 0u);
}

TEST_F(SystemdTest, StartAndStopSendNoBlockRequestsAndWaitForTheState)
{
    ASSERT_TRUE(InstalaceSluzby(host, "S", "S", "", program, false));
    // Removes the daemon-reload and enable calls of the install, so the lists below hold only what
    // start and stop send.
    systemctl.clearCalls();
    EXPECT_TRUE(StartSluzby(host, "", "S"));
    EXPECT_EQ(systemctl.state("S.service"), "active");
    // With --no-block systemctl returns at once; the waiting is done through "show" queries, which
    // are filtered out here.
    EXPECT_EQ(callsWithout("--no-ask-password --no-pager show"),
              std::vector<std::string>{"--no-ask-password --no-pager start --no-block S.service"});
    // Already running: refused without a request.
    systemctl.clearCalls();
    // Start and stop differ when there is nothing to do: starting a running service gives false,
    // stopping a stopped one gives true.
    EXPECT_FALSE(StartSluzby(host, "", "S"));
    EXPECT_TRUE(callsWithout("--no-ask-password --no-pager show").empty());
    EXPECT_TRUE(StopSluzby(host, "", "S"));
    EXPECT_EQ(callsWithout("--no-ask-password --no-pager show"),
              std::vector<std::string>{"--no-ask-password --no-pager stop --no-block S.service"});
    // Already stopped: true without a request.
    systemctl.clearCalls();
    EXPECT_TRUE(StopSluzby(host, "", "S"));
    EXPECT_TRUE(callsWithout("--no-ask-password --no-pager show").empty());
}

TEST_F(SystemdTest, StartThatFailsOrHangsEndsFalseWithinTheUnitTimeout)
{
    ASSERT_TRUE(InstalaceSluzby(host, "S", "S", "", program, false));
    // "failed" is a final state, so the start ends as unsuccessful.
    systemctl.setAfterStart("S.service", "failed");
    EXPECT_FALSE(StartSluzby(host, "", "S"));
    // The first start left "failed" behind; the second one is to begin from a plainly stopped
    // unit.
    systemctl.setState("S.service", "inactive");
    systemctl.setAfterStart("S.service", "activating");
    // Time on the test clock, which only the manager's pauses move here.
    const auto began = t.clock.steady;
    EXPECT_FALSE(StartSluzby(host, "", "S"));
    // TimeoutStartUSec=1min 30s: pauses of 9 s until the hint has passed.
    EXPECT_GT(t.clock.steady - began, std::chrono::seconds(90));
    // Ten pauses of 9 s make exactly 90 s, which is not yet past the hint; the eleventh ends the
    // wait at 99 s.
    EXPECT_LE(t.clock.steady - began, std::chrono::seconds(99));
}

// A state word as systemd reports it in ActiveState, and the service state number it has to
// become.
struct StateCase {
    const char *activeState;
    std::uint32_t expected;
};

class SystemdStateTest : public SystemdTest, public ::testing::WithParamInterface<StateCase> {};

TEST_P(SystemdStateTest, ActiveStateMapsToServiceState)
{
    // Written directly, without an install: the script takes a unit for loaded as soon as its file
    // exists.
    test::writeFile(fs::path(systemctl.unitFolder()) / "S.service", "[Service]\nExecStart=/bin/true\n");
    systemctl.setState("S.service", GetParam().activeState);
    const ServiceHandle m = manager.openManager("", kScManagerConnect);
    const ServiceHandle s = manager.openService(m, "S", kServiceStartQuery);
    ASSERT_NE(s, 0u);
    ServiceStatus status;
    ASSERT_TRUE(manager.queryStatus(s, status));
    EXPECT_EQ(status.dwCurrentState, GetParam().expected);
    EXPECT_EQ(status.dwCheckPoint, 0u);
    // The hint comes from the unit's stop timeout: the script answers TimeoutStopUSec=5s, which
    // makes 5000 ms.
    if (status.dwCurrentState == kServiceStopPending) {
        EXPECT_EQ(status.dwWaitHint, 5000u);
    }
}

// "inactive" and "failed" both become stopped, so the number alone does not tell a clean end from
// a failure.
INSTANTIATE_TEST_SUITE_P(States, SystemdStateTest,
                         ::testing::Values(StateCase{"active", kServiceRunning},
                                           StateCase{"activating", kServiceStartPending},
                                           StateCase{"deactivating", kServiceStopPending},
                                           StateCase{"inactive", kServiceStopped},
                                           StateCase{"failed", kServiceStopped}));

TEST_F(SystemdTest, PathComesFromExecStartAndMissingUnitGivesEmptyText)
{
    ASSERT_TRUE(InstalaceSluzby(host, "S", "S", "", program, false));
    // The unit holds the path quoted and with "100%%"; the script answers as systemd would,
    // without the quotes and with a single percent, so the original path has to come back.
    EXPECT_EQ(CestaSluzby(host, "", "S"), program);
    EXPECT_EQ(CestaSluzby(host, "", "Neni"), "");
    // LoadState is asked first, and not-found ends the question: no query for ExecStart follows.
    EXPECT_EQ(systemctl.calls().back(), "--no-ask-password --no-pager show -p LoadState Neni.service");
}

TEST_F(SystemdTest, DeleteDisablesRemovesAndReloads)
{
    ASSERT_TRUE(InstalaceSluzby(host, "S", "S", "", program, false));
    systemctl.clearCalls();
    EXPECT_TRUE(OdstraneniSluzby(host, "S"));
    EXPECT_FALSE(fs::exists(fs::path(systemctl.unitFolder()) / "S.service"));
    // Disable has to come while the file is still there, since it reads the [Install] section. The
    // reload comes after the removal, so that systemd forgets the unit.
    EXPECT_EQ(callsWithout("--no-ask-password --no-pager show"),
              (std::vector<std::string>{"--no-ask-password --no-pager disable S.service",
                                        "--no-ask-password --no-pager daemon-reload"}));
    EXPECT_EQ(t.ui.messages.back().text, "Služba S je odinstalována!");
}

TEST_F(SystemdTest, ListTakesServiceNamesOfTheAskedState)
{
    // A running service, a dead one and a unit that is no service. The script ignores
    // --type=service, so the device has to be dropped by its ending.
    systemctl.setListUnits("ZUNASluzba_A.service loaded active running ZUNASluzba_A\n"
                           "cron.service loaded inactive dead Regular background program\n"
                           "dev-x.device loaded active plugged X\n");
    std::vector<std::string> active, all;
    EXPECT_TRUE(SeznamSluzeb(host, "", kServiceWin32, kServiceActive, active));
    EXPECT_TRUE(SeznamSluzeb(host, "", kServiceWin32, kServiceStateAll, all));
    // Both questions get the same text from the script, so leaving out cron is the work of the
    // code that reads the states.
    EXPECT_EQ(active, std::vector<std::string>{"ZUNASluzba_A"});
    EXPECT_EQ(all, (std::vector<std::string>{"ZUNASluzba_A", "cron"}));
    EXPECT_EQ(systemctl.calls().back(),
              "--no-ask-password --no-pager list-units --type=service --all --plain --no-legend");
    // A failed call has to give false, so that it cannot be taken for an empty list.
    systemctl.failVerb("list-units");
    std::vector<std::string> none;
    EXPECT_FALSE(SeznamSluzeb(host, "", kServiceWin32, kServiceStateAll, none));
}

TEST(SystemdUnitTest, NamesAreEscapedAsSystemdEscapeDoes)
{
    EXPECT_EQ(systemdUnitName("ZUNASluzba_zIvuz_Firma"), "ZUNASluzba_zIvuz_Firma.service");
    // A slash becomes "-", so a real "-" has to be written as \x2d to stay distinct. The blank
    // becomes \x20, and a dot inside the name stays.
    EXPECT_EQ(systemdUnitName("ZUNASluzba_a-b c/d.e"), "ZUNASluzba_a\\x2db\\x20c-d.e.service");
    // A dot is escaped only at the start of the name; the semicolon is escaped wherever it stands.
    EXPECT_EQ(systemdUnitName(".x;y"), "\\x2ex\\x3by.service");
}

TEST_F(SystemdTest, FailuresCarryTheReason)
{
    ASSERT_TRUE(InstalaceSluzby(host, "S", "S", "", program, false));
    systemctl.failVerb("start");
    EXPECT_FALSE(StartSluzby(host, "", "S"));
    // Here the request itself fails, so the text joins the error number with what systemctl wrote.
    EXPECT_EQ(host.lastFailure, "Chyba 31 (Failed to start: Access denied)");
    systemctl.setAfterStart("S.service", "failed");
    // Lifts failVerb for "start": the marker file lies beside the units folder. The request now
    // goes through and the unit itself fails, which gives the other kind of reason.
    fs::remove(fs::path(systemctl.unitFolder()).parent_path() / "fail-start");
    EXPECT_FALSE(StartSluzby(host, "", "S"));
    EXPECT_EQ(host.lastFailure, "služba nedosáhla požadovaného stavu, její stav: zastavena");
    // A systemctl that is not there.
    SystemdServiceManager missing{{(t.dir.path() / "no-systemctl").string(), systemctl.unitFolder()}};
    // Each host keeps its own lastFailure, so the text below cannot be left over from the calls
    // above.
    ServiceHost missingHost{t.ctx, missing, false};
    EXPECT_FALSE(StopSluzby(missingHost, "", "S"));
    EXPECT_EQ(missingHost.lastFailure,
              "Chyba 31 (" + (t.dir.path() / "no-systemctl").string() + ": No such file or directory)");
    // A unit value that cannot be carried names itself.
    EXPECT_FALSE(InstalaceSluzby(host, "T", "T\\", "", program, false));
    // The message names the key of the refused value, here the display name that ends with a
    // backslash.
    EXPECT_NE(t.ui.messages.back().text.find("Description: hodnota končí znakem \\"), std::string::npos)
        << t.ui.messages.back().text;
}

// The values are description, program, working folder and user, each written into a line of its
// own. The zero byte needs the explicit length 5, or the string would end after "ro".
TEST(SystemdUnitTest, ValuesThatWouldAddLinesAreRefused)
{
    // Every key: a trailing backslash joins the next line, blanks at the ends are trimmed.
    for (const UnitContent &unit : {UnitContent{"a", "/x/y", "/x", "zuna\\"}, UnitContent{"a", "/x/y", "/x\\", "root"},
                                    UnitContent{"a", "/x/y", "/x ", "root"}, UnitContent{"a", "/x/y", "/x", "root\r"},
                                    UnitContent{"a", "/x/y", "/x", std::string("ro\0ot", 5)},
                                    UnitContent{"a\x7f", "/x/y", "/x", "root"}})
        EXPECT_FALSE(systemdUnitText(unit)) << unit.description << "|" << unit.workingFolder << "|" << unit.user;
    // Written as it is, the part after the line break would become a key of its own and run
    // another program.
    EXPECT_FALSE(systemdUnitText({"a\nExecStartPre=/bin/evil", "/x/y", "/x", "root"}));
    EXPECT_FALSE(systemdUnitText({"a", "relative/y", "relative", "root"}));
    EXPECT_FALSE(systemdUnitText({"a\\", "/x/y", "/x", "root"}));
    EXPECT_FALSE(systemdUnitText({"a", "/x\"/y", "/x\"", "root"}));
    EXPECT_FALSE(systemdUnitText({"a", "/x'/y", "/x'", "root"}));
    // The same shape without a special character is accepted, so the refusals above come from the
    // characters and not from the other values.
    EXPECT_TRUE(systemdUnitText({"a", "/x/y", "/x", "root"}));
}

TEST(SystemdUnitTest, TimeSpansReadInMilliseconds)
{
    // The parts are added up: 60000 + 30000.
    EXPECT_EQ(timeSpanMilliseconds("1min 30s"), 90000u);
    EXPECT_EQ(timeSpanMilliseconds("500ms"), 500u);
    // No limit is given as the largest value, so callers can compare it like any other time.
    EXPECT_EQ(timeSpanMilliseconds("infinity"), UINT64_MAX);
    EXPECT_FALSE(timeSpanMilliseconds("soon"));
    EXPECT_EQ(timeSpanMilliseconds("1.5s"), 1500u);
    // Fractions work within a sum too: 120000 + 250.
    EXPECT_EQ(timeSpanMilliseconds("2min 0.250s"), 120250u);
    // A number without a unit counts as seconds, as systemd reads it.
    EXPECT_EQ(timeSpanMilliseconds("90"), 90000u);
    // Unreadable or huge text: no exception, no overflow.
    for (const char *text : {".", "", " ", "s", "1e5s", "-5s", "5 x"})
        EXPECT_FALSE(timeSpanMilliseconds(text)) << text;
    EXPECT_EQ(timeSpanMilliseconds(std::string(400, '9') + "s"), UINT64_MAX);
    // The number itself still fits into 64 bits; only its conversion from weeks to milliseconds
    // overflows, and the result stays at the maximum instead of wrapping round.
    EXPECT_EQ(timeSpanMilliseconds("18446744073709551615w"), UINT64_MAX);
    // Parts of a millisecond are cut off and not rounded, so 0.999... s gives 999 and not 1000,
    // however many digits follow.
    EXPECT_EQ(timeSpanMilliseconds("0." + std::string(400, '9') + "s"), 999u);
}

} // namespace
} // namespace zuna::services
