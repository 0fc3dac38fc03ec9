// The service operations against Wine's service control manager: the test program installed
// as a service, started, queried, stopped and removed, and the bounded waits.
#include "platform/wide_text_win.h"
#include "foundation/utf8_path.h"
#include "foundation/win_command_line.h"
#include "services/scm_service_manager_win.h"
#include "services/service_control.h"
#include "tests/support/test_context.h"
#include "tests/windows/child_role.h"
#include "tests/windows/service_role.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace zuna::test {
namespace {

using namespace zuna::services;
namespace fs = std::filesystem;

// Ends a service the test left behind, whatever state it is in, and deletes it.
void removeLeftover(const std::string &name)
{
    // Without a manager handle there is nothing to look up, and the cleanup ends quietly.
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (!manager)
        return;
    SC_HANDLE service = OpenServiceW(manager, widen(name).c_str(), SERVICE_ALL_ACCESS);
    if (service) {
        SERVICE_STATUS_PROCESS status{};
        DWORD needed = 0;
        // Process id 0 means there is no process to end. A service still starting, stopping or
        // refusing the stop control has one, and asking it to stop would not help, so its process
        // is ended instead.
        if (QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE *>(&status), sizeof status,
                                 &needed) &&
            status.dwCurrentState != SERVICE_STOPPED && status.dwProcessId != 0) {
            if (HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, status.dwProcessId)) {
                TerminateProcess(process, 1);
                // TerminateProcess only begins the end of the process. The wait, ten seconds at
                // most, lets it finish before the service is deleted and the test's folder goes
                // away.
                WaitForSingleObject(process, 10000);
                CloseHandle(process);
            }
        }
        // Deletion only marks the service. The manager drops it once it is stopped and its last
        // handle is closed, so the close that follows is part of the removal.
        DeleteService(service);
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
}

// A context on the real clock (the waits measure their bounds with it), over the
// temporary folder and the recording UI of the test context.
class ScmServiceTest : public testing::Test {
  protected:
    // ctx is built from t, and host from ctx and manager, so the members must stay declared in
    // this order. The paths are copied from the test context to keep this second context inside
    // the same temporary folder.
    ScmServiceTest() : ctx(t.ui, t.none), host{ctx, manager, false}
    {
        ctx.state.FTemp = t.ctx.state.FTemp;
        ctx.state.settingsPath = t.ctx.state.settingsPath;
        ctx.state.localSettingsPath = t.ctx.state.localSettingsPath;
        const auto *info = testing::UnitTest::GetInstance()->current_test_info();
        // Czech letters in the name, unique per test and per run (ctest runs tests in parallel).
        name = std::string("ZUNASluzba_Zkouška_") + info->name() + "_" + std::to_string(GetCurrentProcessId());
        // Display names must be unique as well.
        displayName = "Zuna služba \"zkušební\"; {x} " + name;
    }
    // The destructor body runs before the members are destroyed, so the service process is ended
    // while t and its folder still exist.
    ~ScmServiceTest() override { removeLeftover(name); }

    // The registered command line: the test program as the service's program in a folder
    // whose path holds blanks and Czech letters, quoted, and the service role.
    std::string commandFor(const char *behaviour)
    {
        // The program is copied on the first call only. Later calls return the same text, which
        // lets tests compare it with the command line the manager registered.
        const fs::path folder = t.dir.path() / utf8Path("Zuna Služba");
        const fs::path program = folder / "ZUNASLUZBA.EXE";
        // A copy, not a link: Wine keeps a file that is mapped as a running image.
        if (!fs::exists(program)) {
            fs::create_directories(folder);
            fs::copy_file(utf8Path(selfPath()), program);
        }
        return joinArguments({utf8String(program), "--service", behaviour});
    }

    bool install(const char *behaviour, bool silent = false)
    {
        return InstalaceSluzby(host, name, displayName, "", commandFor(behaviour), silent);
    }

    // Opens and closes its own handles on each call, because a handle left open would hold back
    // the removal of a deleted service. When the service cannot be opened, the state is that of a
    // default ServiceStatus.
    std::uint32_t currentState()
    {
        ServiceStatus status;
        const ServiceHandle scm = manager.openManager("", kScManagerConnect);
        const ServiceHandle service = manager.openService(scm, name, kServiceStartQuery);
        if (service) {
            manager.queryStatus(service, status);
            manager.closeHandle(service);
        }
        manager.closeHandle(scm);
        return status.dwCurrentState;
    }

    // The texts come in the order shown, and comparing the whole vector also catches an extra
    // message.
    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (const MessageRequest &m : t.ui.messages)
            out.push_back(m.text);
        return out;
    }

    // Everything shown, for a failure's message.
    std::string shown() const
    {
        std::string out;
        for (const std::string &text : texts())
            out += text + "\n";
        return out;
    }

    TestContext t;
    Context ctx;
    ScmServiceManager manager;
    ServiceHost host;
    std::string name;
    std::string displayName;
};

TEST_F(ScmServiceTest, InstallStartQueryStopRemove)
{
    ASSERT_TRUE(install(kServiceRuns)) << shown();
    EXPECT_EQ(texts(), std::vector<std::string>{"Služba " + name + " se nainstalovala a spustila"});
    const std::string registered = CestaSluzby(host, "", name);
    EXPECT_EQ(registered, commandFor(kServiceRuns));
    // The folder name holds a blank. Without the leading quote, Windows could take the part before
    // the blank for the program.
    EXPECT_EQ(registered.substr(0, 1), "\"");
    EXPECT_EQ(currentState(), kServiceStopped);

    ASSERT_TRUE(StartSluzby(host, "", name)) << manager.lastError();
    EXPECT_EQ(currentState(), kServiceRunning);
    EXPECT_FALSE(StartSluzby(host, "", name)) << "a running service cannot be started again";

    // The service role answers the stop with stop pending, then sets its event, and its main
    // function reports stopped. The call must wait through both steps.
    EXPECT_TRUE(StopSluzby(host, "", name));
    EXPECT_EQ(currentState(), kServiceStopped);
    EXPECT_TRUE(StopSluzby(host, "", name)) << "an already stopped service counts as stopped";

    // Clears the install message so that the comparison below sees the removal's message alone.
    t.ui.messages.clear();
    ASSERT_TRUE(OdstraneniSluzby(host, name));
    EXPECT_EQ(texts(), std::vector<std::string>{"Služba " + name + " je odinstalována!"});
    EXPECT_EQ(CestaSluzby(host, "", name), "");
    const ServiceHandle scm = manager.openManager("", kScManagerConnect);
    EXPECT_EQ(manager.openService(scm, name, kServiceQueryConfig), 0u);
    // The error is read before the manager handle is closed, as a later call could replace it.
    EXPECT_EQ(manager.lastError(), kErrorServiceDoesNotExist);
    manager.closeHandle(scm);
}

TEST_F(ScmServiceTest, SilentInstallShowsNothingInTheSetupProgram)
{
    host.setupProgram = true;
    ASSERT_TRUE(install(kServiceRuns, true)) << shown();
    EXPECT_TRUE(texts().empty());
}

TEST_F(ScmServiceTest, SecondInstallAnswersAlreadyExistsAndKeepsTheFirst)
{
    ASSERT_TRUE(install(kServiceRuns)) << shown();
    t.ui.messages.clear();
    // The second install names another program, so a changed registration would show when the path
    // is read back below.
    EXPECT_FALSE(InstalaceSluzby(host, name, displayName, "", "C:\\jiny.exe", false));
    const std::string duplicate = manager.errorText(kErrorServiceExists);
    // The expected message is built with the same errorText, so a bare number would match itself.
    // This check rules that out first.
    EXPECT_NE(duplicate, "Chyba " + std::to_string(kErrorServiceExists)) << "the system's own text";
    EXPECT_EQ(texts(), std::vector<std::string>{"Nelze provést instalaci služby " + displayName + " " + duplicate});
    EXPECT_EQ(CestaSluzby(host, "", name), commandFor(kServiceRuns));
}

TEST_F(ScmServiceTest, MissingServiceAnswersDoesNotExist)
{
    // Nothing was installed under this name. Start and stop leave their reason in host.lastFailure
    // without a message, so the removal's message is the single one expected at the end.
    EXPECT_FALSE(StartSluzby(host, "", name));
    // The reason is the system's own text of the error, not its number.
    EXPECT_EQ(host.lastFailure, manager.errorText(kErrorServiceDoesNotExist));
    EXPECT_EQ(host.lastFailure.find("Chyba "), std::string::npos) << host.lastFailure;
    EXPECT_FALSE(host.lastFailure.empty());
    EXPECT_FALSE(StopSluzby(host, "", name));
    EXPECT_EQ(host.lastFailure, manager.errorText(kErrorServiceDoesNotExist));
    EXPECT_EQ(CestaSluzby(host, "", name), "");
    EXPECT_FALSE(OdstraneniSluzby(host, name));
    EXPECT_EQ(texts(), std::vector<std::string>{"Nelze provést odinstalaci služby " + name + " " +
                                                manager.errorText(kErrorServiceDoesNotExist)});
}

TEST_F(ScmServiceTest, ListHoldsTheServiceNameNotItsDisplayName)
{
    ASSERT_TRUE(install(kServiceRuns)) << shown();
    // The entry put in beforehand shows whether the call keeps what the list already holds.
    std::vector<std::string> list{"před"};
    ASSERT_TRUE(SeznamSluzeb(host, "", kServiceWin32, kServiceStateAll, list));
    EXPECT_EQ(list.front(), "před") << "names are appended";
    EXPECT_NE(std::find(list.begin(), list.end(), name), list.end());
    EXPECT_EQ(std::find(list.begin(), list.end(), displayName), list.end());

    std::vector<std::string> active;
    ASSERT_TRUE(SeznamSluzeb(host, "", kServiceWin32, kServiceActive, active));
    EXPECT_EQ(std::find(active.begin(), active.end(), name), active.end()) << "installed, not started";
}

TEST_F(ScmServiceTest, StartThatNeverReachesRunningEndsTheWaitWithFalse)
{
    ASSERT_TRUE(install(kServiceNeverRuns)) << shown();
    // The role reports start pending with check point 1 and a 200 ms hint, then never moves on.
    // Its process lives on after the wait gives up, so the state is still start pending.
    EXPECT_FALSE(StartSluzby(host, "", name));
    EXPECT_EQ(currentState(), kServiceStartPending);
}

TEST_F(ScmServiceTest, StopThatNeverEndsEndsTheWaitWithFalse)
{
    ASSERT_TRUE(install(kServiceNeverStops)) << shown();
    ASSERT_TRUE(StartSluzby(host, "", name));
    // This role answers the stop with stop pending but never sets its event, so its main function
    // sleeps on, for up to a minute, and the state stays put.
    EXPECT_FALSE(StopSluzby(host, "", name));
    EXPECT_EQ(currentState(), kServiceStopPending);
}

TEST_F(ScmServiceTest, RefusedStopAnswersFalseAndTheServiceRuns)
{
    ASSERT_TRUE(install(kServiceRefusesStop)) << shown();
    ASSERT_TRUE(StartSluzby(host, "", name));
    // The role runs with no accepted controls, so the manager turns the stop down and the handler
    // never acts on it. The fixture's destructor later ends the process.
    EXPECT_FALSE(StopSluzby(host, "", name));
    EXPECT_EQ(currentState(), kServiceRunning);
}

} // namespace
} // namespace zuna::test
