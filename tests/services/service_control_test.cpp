// The service operations against the in-memory manager, with a clock that the sleeps advance.
#include "services/service_control.h"

#include "services/in_memory_service_manager.h"
#include "tests/support/test_context.h"

#include <gtest/gtest.h>

namespace zuna::services {
namespace {

using test::TestContext;

// Drives the service operations against an in-memory manager and checks their results, messages,
// sleeps and open handles. A test puts a service in a state with add, may script the states
// reported after a start or stop, and then calls the operation through host. The manager's sleeps
// only advance the clock of the test context, so waits of minutes finish at once and can be
// measured exactly. Many tests end by counting open handles, because an operation has to release
// them on failure as well as on success.
class ServiceControlTest : public ::testing::Test {
  protected:
    TestContext t;
    InMemoryServiceManager manager{[this](std::uint32_t ms) { t.clock.advance(std::chrono::milliseconds(ms)); }};
    ServiceHost host{t.ctx, manager, false};

    InMemoryServiceManager::Service &add(const std::string &name, std::uint32_t state)
    {
        auto &service = manager.services[name];
        service.displayName = name;
        service.binaryPath = "/srv/zuna/ZUNASLUZBA.EXE";
        service.status = {state, 0, 0};
        return service;
    }
    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (const auto &m : t.ui.messages)
            out.push_back(m.text);
        return out;
    }
};

TEST_F(ServiceControlTest, InstallCreatesAutoStartServiceAndReportsUnlessSilent)
{
    // The silent install goes first, so the empty message list below can only be its doing.
    EXPECT_TRUE(InstalaceSluzby(host, "ZUNASluzba_B", "ZUNASluzba_B", "", "/x/ZUNASLUZBA.EXE", true));
    EXPECT_TRUE(t.ui.messages.empty());
    EXPECT_TRUE(InstalaceSluzby(host, "ZUNASluzba_A", "ZUNASluzba_A", "System Reserved", "/x/ZUNASLUZBA.EXE", false));
    const auto &created = manager.services.at("ZUNASluzba_A");
    EXPECT_EQ(created.binaryPath, "/x/ZUNASLUZBA.EXE");
    EXPECT_EQ(created.loadOrderGroup, "System Reserved");
    EXPECT_EQ(created.serviceType, 0x110u);
    EXPECT_EQ(created.startType, kServiceAutoStart);
    EXPECT_EQ(texts(), std::vector<std::string>{"Služba ZUNASluzba_A se nainstalovala a spustila"});
    EXPECT_EQ(manager.openHandles(), 0);
}

TEST_F(ServiceControlTest, InstallInTheWindowProgramIsQuietWhenSilentButReportsFailures)
{
    host.setupProgram = true;
    EXPECT_TRUE(InstalaceSluzby(host, "S", "S", "", "/p", true));
    EXPECT_TRUE(t.ui.messages.empty());
    // The name S is taken by the install above, so this one fails. Silent mode hides only the
    // success message; the error still appears, and it uses the display name, not the service
    // name.
    EXPECT_FALSE(InstalaceSluzby(host, "S", "Zobrazení", "", "/p", true));
    ASSERT_EQ(texts().size(), 1u);
    EXPECT_EQ(texts()[0], "Nelze provést instalaci služby Zobrazení Zadaná služba již existuje.");
    EXPECT_EQ(t.ui.messages[0].type, MsgDlgType::Error);
    EXPECT_EQ(manager.openHandles(), 0);
}

TEST_F(ServiceControlTest, InstallWithoutManagerSaysSoUnderTheServiceName)
{
    manager.refuseManager = true;
    EXPECT_FALSE(InstalaceSluzby(host, "ZUNASluzba_A", "ZUNASluzba_A", "", "/p", false));
    ASSERT_EQ(t.ui.messages.size(), 1u);
    EXPECT_EQ(t.ui.messages[0].text, "Chyba při otevření SC Manager\r\nPřístup byl odepřen.");
    // The manager could not be opened, so the text names no service; the caption tells the user
    // which one was meant.
    EXPECT_EQ(t.ui.messages[0].caption, "ZUNASluzba_A");
}

TEST_F(ServiceControlTest, StartWaitsThroughPendingStatesPacedByTheClampedHint)
{
    auto &service = add("S", kServiceStopped);
    // The first three answers are pending and cause one sleep each: 30000 gives 3000, 200000 gives
    // 20000 and is cut to 10000, and 0 is raised to 1000. The running state ends the wait without
    // another sleep.
    service.afterStart = {{kServiceStartPending, 1, 30000}, {kServiceStartPending, 2, 200000},
                          {kServiceStartPending, 3, 0}, {kServiceRunning, 0, 0}};
    EXPECT_TRUE(StartSluzby(host, "", "S"));
    // A tenth of the hint, never under one second nor over ten.
    EXPECT_EQ(manager.sleeps, (std::vector<std::uint32_t>{3000, 10000, 1000}));
    EXPECT_EQ(manager.openHandles(), 0);
}

TEST_F(ServiceControlTest, StartOfARunningServiceIsRefusedWithoutWaiting)
{
    add("S", kServiceRunning);
    // Starting a running service counts as a failure, whereas stopping a stopped one counts as
    // done.
    EXPECT_FALSE(StartSluzby(host, "", "S"));
    EXPECT_TRUE(manager.sleeps.empty());
}

TEST_F(ServiceControlTest, StopOfAStoppedServiceIsTrueWithoutWaiting)
{
    add("S", kServiceStopped);
    EXPECT_TRUE(StopSluzby(host, "", "S"));
    EXPECT_TRUE(manager.sleeps.empty());
}

TEST_F(ServiceControlTest, MissingServiceOrForeignMachineGivesFalseAndEmptyPath)
{
    add("S", kServiceRunning);
    EXPECT_FALSE(StartSluzby(host, "", "T"));
    // The service exists, so the false comes from the machine name alone. The name zunasrv below
    // is accepted just like an empty one.
    EXPECT_FALSE(StopSluzby(host, "JINY", "S"));
    EXPECT_EQ(CestaSluzby(host, "", "T"), "");
    EXPECT_EQ(CestaSluzby(host, "", "S"), "/srv/zuna/ZUNASLUZBA.EXE");
    EXPECT_EQ(CestaSluzby(host, "zunasrv", "S"), "/srv/zuna/ZUNASLUZBA.EXE");
    EXPECT_EQ(manager.openHandles(), 0);
}

// Each case: what the queries report after the request; the wait must end, and false.
struct WaitCase {
    const char *name;
    std::vector<ServiceStatus> script;
    bool start;
    int maxSleeps;
};

class BoundedWaitTest : public ServiceControlTest, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(BoundedWaitTest, EndsWithFalse)
{
    const WaitCase &c = GetParam();
    // The service begins in the state opposite to the request, so the request itself is accepted
    // and the script decides how the wait goes.
    auto &service = add("S", c.start ? kServiceStopped : kServiceRunning);
    (c.start ? service.afterStart : service.afterStop) = c.script;
    const auto began = t.clock.steady;
    const bool reached = c.start ? StartSluzby(host, "", "S") : StopSluzby(host, "", "S");
    EXPECT_FALSE(reached);
    EXPECT_LE(static_cast<int>(manager.sleeps.size()), c.maxSleeps);
    // A single sleep lasts up to ten seconds and may begin just before the cap, so the wait may
    // overrun it by that much.
    EXPECT_LE(t.clock.steady - began, kDefaultWaitCap + std::chrono::seconds(10));
    EXPECT_EQ(manager.openHandles(), 0);
}

// maxSleeps follows from the hints. In StuckStart a tenth of 5000 is 500, raised to 1000, so the
// sixth sleep brings the time to 6000 and past the hint. With a hint of 0 the first sleep of one
// second is already past it, and in BackwardsStop the second answer falls from 5 to 2, so one
// sleep is enough for both.
INSTANTIATE_TEST_SUITE_P(
    Cases, BoundedWaitTest,
    ::testing::Values(
        // A failed start settles stopped with check point 0 and hint 0.
        WaitCase{"FailedStart", {{kServiceStartPending, 1, 0}, {kServiceStopped, 0, 0}}, true, 1},
        // A pending start whose check point never moves: ends once the hint has passed.
        WaitCase{"StuckStart", {{kServiceStartPending, 4, 5000}}, true, 6},
        // A check point going back ends the wait.
        WaitCase{"BackwardsStop", {{kServiceStopPending, 5, 2000}, {kServiceStopPending, 2, 2000}}, false, 1},
        // A huge hint with an advancing check point is cut by the overall cap, not hours.
        WaitCase{"EndlessProgress",
                 [] {
                     std::vector<ServiceStatus> s;
                     // Gives 199 pending answers, each with a higher check point, so the wait
                     // never looks stuck. At ten seconds a sleep they would last 1990 seconds; the
                     // limit of 31 sleeps allows 310.
                     for (std::uint32_t i = 1; i < 200; ++i)
                         s.push_back({kServiceStartPending, i, 0xFFFFFFFF});
                     return s;
                 }(),
                 true, 31},
        // Hint 0 spins in the literal loop; here it waits one second at a time and ends.
        WaitCase{"ZeroHintStuck", {{kServiceStopPending, 1, 0}}, false, 1}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ServiceControlTest, RefusedStopLeavesTheServiceRunningAndEndsTheWait)
{
    add("S", kServiceRunning).refuseStop = true;
    EXPECT_FALSE(StopSluzby(host, "", "S"));
    // The refused request must not change the state, and the false above must not be taken for a
    // stopped service.
    EXPECT_EQ(manager.services.at("S").status.dwCurrentState, kServiceRunning);
}

TEST_F(ServiceControlTest, RemovalStopsMarksAndReports)
{
    add("S", kServiceRunning);
    // The service is still running here; the removal stops it first, and no separate stop is
    // needed.
    EXPECT_TRUE(OdstraneniSluzby(host, "S"));
    EXPECT_FALSE(manager.services.contains("S"));
    EXPECT_EQ(texts(), std::vector<std::string>{"Služba S je odinstalována!"});
    // The second removal finds nothing, so it returns false and adds the system's reason to its
    // message.
    EXPECT_FALSE(OdstraneniSluzby(host, "S"));
    EXPECT_EQ(texts().back(), "Nelze provést odinstalaci služby S Zadaná služba neexistuje jako nainstalovaná služba.");
}

TEST_F(ServiceControlTest, ListHoldsOnlyWhatFitsTheBufferAndFailsWithoutManager)
{
    // The numbers run from 1000 to 1399, so every name has 15 characters and every record the same
    // size. All 400 records would need 43200 bytes.
    for (int i = 0; i < 400; ++i)
        add("ZUNASluzba_" + std::to_string(1000 + i), kServiceRunning);
    // The entry already in the list must survive: the operation appends, which is why the expected
    // size starts at 1 and the first service is at index 1.
    std::vector<std::string> list{"before"};
    EXPECT_TRUE(SeznamSluzeb(host, "", kServiceWin32, kServiceStateAll, list));
    // 44 fixed bytes and two UTF-16 names of 15 characters per record.
    EXPECT_EQ(list.size(), 1u + kServiceListBufferBytes / (44 + 2 * 16 + 2 * 16));
    EXPECT_EQ(list[1], "ZUNASluzba_1000");
    manager.refuseManager = true;
    std::vector<std::string> none;
    EXPECT_FALSE(SeznamSluzeb(host, "", kServiceWin32, kServiceStateAll, none));
    EXPECT_TRUE(none.empty());
}

TEST_F(ServiceControlTest, WindowProgramTracesEntryAndExitWithArguments)
{
    t.setIni("[DEBUG]\r\nPriorita=9\r\n");
    host.setupProgram = true;
    add("S", kServiceStopped);
    // The results do not matter here; each call must write one line on entry and one on exit,
    // whatever it returns.
    StartSluzby(host, "", "S");
    StopSluzby(host, "", "S");
    // The machine name is filled in so that its place in the entry line can be seen.
    CestaSluzby(host, "M", "S");
    const auto lines = t.runLogTexts();
    // The labels are compared letter by letter, including their uneven colons and blanks: the
    // start line has "sService: S", the stop line "sService S", and in the path line the machine
    // name runs into the next label.
    const std::vector<std::string> expected{
        "Z TFrm_srvMain.StartSluzby sMachine:  sService: S", "K TFrm_srvMain.StartSluzby",
        "Z TFrm_srvMain.StopSluzby sMachine:  sService S",   "K TFrm_srvMain.StopSluzby",
        "Z TFrm_srvMain.CestaSluzby strMachine:MStrServiceName S", "K TFrm_srvMain.CestaSluzby"};
    EXPECT_EQ(lines, expected);
}

} // namespace
} // namespace zuna::services
