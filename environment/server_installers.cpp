// SQL Server Express, Management Studio and client installations.
#include "environment/server_installers.h"

#include "environment/installer_settings.h"
#include "environment/prerequisites.h"
#include "environment/process_runner.h"
#include "foundation/context.h"
#include "foundation/show_text.h"
#include "foundation/startup.h"
#include "foundation/trace_log.h"
#include "foundation/trace_scope.h"
#include "foundation/utf8_path.h"
#include "foundation/win_command_line.h"

#include <filesystem>
#include <future>
#include <system_error>

namespace zuna {

namespace {

namespace fs = std::filesystem;

// Runs the start page's setups. Instal2008 and BMSInstallClick each hand a SetupProgram to
// runSetup, which locks the buttons, goes through the prerequisites, runs the program on a worker
// task and shows the outcome in the slot. The page is changed only from the calling UI thread; the
// worker does nothing but wait in the runner. After a failure runSetup gives the buttons back
// itself, after a success the caller does so once its own steps are done. The client installer
// takes no part in this and simply blocks.
struct SetupProgram {
    InstallSlot slot;
    const char *folder;
    const char *program;
    const char *arguments;
    const char *runningText;
    const char *doneText;
    // When false, runSetup shows doneText and returns true whatever runPolled gave back, an empty
    // result included.
    bool checksExitCode;
};

// The configuration file is named without a folder, so it depends on the working folder that
// runPolled passes along.
const SetupProgram kSqlExpress{InstallSlot::SqlExpress,
                               "SQLEXPRWT_x64_ENU",
                               "Setup.exe",
                               "/ConfigurationFile=ConfigurationFile.INI",
                               "Instalace SQL serveru 2017 express",
                               "Instalace SQL serveru 2017 express dokončena",
                               true};
const SetupProgram kManagementStudio{InstallSlot::ManagementStudio,
                                     "ManagementStudio",
                                     "SSMS-Setup-ENU.exe",
                                     "/s /w",
                                     "Instalace Management Studia 2017",
                                     "Instalace Management Studia 2017 dokončena",
                                     false};

// "C:\KORVEN\TEMP\SQLEXPRESS" is created anew; any failure, an existing folder too, goes
// to the log only.
void createExpressFolder(Context &ctx)
{
    const fs::path temp = ctx.state.FTemp2.empty() ? fs::path(korvenRoot()) / "TEMP" : utf8Path(ctx.state.FTemp2);
    std::error_code ec;
    // create_directory returns false without an error when the folder is already there; the code
    // is set by hand so that this case reaches the log as well. It makes one level only, so a
    // missing parent folder is an error too.
    if (!fs::create_directory(temp / "SQLEXPRESS", ec) && !ec)
        ec = std::make_error_code(std::errc::file_exists);
    if (ec)
        _log(ctx, "TFrm_srvMain.Instal2008 Err: " + ec.message(), "0");
}

// The && chain stops at the first refusal, so no further package is started and the user is not
// shown messages about the later ones.
bool prerequisitesReady(InstallerKit kit)
{
    const PrerequisiteKit prerequisites{kit.ctx, kit.inspection, kit.runner};
    return checkMSIVersion(prerequisites) && installNetFrameWork(prerequisites) && installPowerShell(prerequisites);
}

// The setup on a worker task; the UI thread polls it and keeps the window alive.
std::optional<int> runPolled(InstallerKit kit, const SetupProgram &setup)
{
    // The folder with a trailing separator, as the setup expects its working folder.
    const std::string folder = utf8String(utf8Path(kit.ctx.state.FTemp) / setup.folder / "");
    const ProcessCall call{"", quoteArgument(folder + setup.program) + " " + setup.arguments, folder};
    Context &ctx = kit.ctx;
    ProcessRunner &runner = kit.runner;
    std::future<std::optional<int>> task;
    try {
        // launch::async is required: a deferred task would never report ready and the loop below
        // would not end. The call is copied into the task, while ctx and runner are references,
        // which hold because the task is waited for before this function returns.
        task = std::async(std::launch::async, [&ctx, &runner, call] { return runner.runAndWait(ctx, call); });
    } catch (const std::system_error &error) { // no thread for the worker: nothing started
        _log(ctx, std::string("Úlohu instalace nelze spustit: ") + error.what(), "0");
        return std::nullopt;
    }
    kit.page.setSlotText(setup.slot, setup.runningText);
    // Each wait lasts up to pollInterval, 100 ms by default. The events processed between waits
    // also let the worker's error dialog appear, since that dialog is shown on the UI thread.
    while (task.wait_for(kit.pollInterval) != std::future_status::ready) {
        kit.page.setSlotPosition(setup.slot, 0);
        ctx.ui.processEvents();
    }
    ctx.ui.processEvents(); // a hand-off the worker queued last
    return task.get();
}

// A failed setup: its code, the button back, nothing prepared.
void reportFailure(InstallerKit kit, const SetupProgram &setup, const std::optional<int> &exitCode)
{
    const std::string head = std::string(setup.runningText) + " se nezdařila";
    // Only a real exit code gets a message box here. For a process that could not be created the
    // runner has its own dialog, so a log line is enough.
    if (exitCode) {
        _log(kit.ctx, head + ", kód " + std::to_string(*exitCode), "0");
        showText(kit.ctx, head + ". Instalační program skončil s kódem " + std::to_string(*exitCode),
                 MsgDlgType::Error);
    } else {
        _log(kit.ctx, head + ": instalační program nelze spustit", "0");
    }
    kit.page.setSlotPosition(setup.slot, 0);
    kit.page.setSlotText(setup.slot, head);
    kit.ctx.ui.setCursor(CursorKind::Default);
    kit.page.EnableAllButtons();
    kit.page.setSlotButtonVisible(setup.slot, true);
}

// The next sign-in goes to the new instance silently, once; the run mode stays.
void prepareSignIn(Context &ctx)
{
    SetupState &st = ctx.state;
    st.FUser = kExpressLogin;
    st.FJmeno = kExpressLogin;
    st.FServer = kExpressServer;
    st.FNAZEVINSTAL = "ZIVUZ_INSTALC";
    st.FInstal_user = kSqlServerLogin;
    const std::string password = sqlExpressPassword(ctx);
    // The server and login fields are already filled at this point, so they stay set without a
    // password too; signInOnce is then left alone, and no silent sign-in is requested with an
    // empty password.
    if (password.empty()) {
        _log(ctx, "Nastavení [SERVER] SqlExpressPassword chybí: přihlášení k nové instanci se zadá v dialogu", "0");
        return;
    }
    st.FPassword = password;
    st.signInOnce = true;
}

// Returns whether the setup succeeded (or is not checked).
bool runSetup(InstallerKit kit, const SetupProgram &setup)
{
    kit.page.DisableAllButtons();
    kit.page.setSlotButtonVisible(setup.slot, false);
    // The prerequisites run in the foreground, before any worker exists. Their flows have already
    // told the user why they refused, so only the buttons need restoring.
    if (!prerequisitesReady(kit)) {
        kit.page.EnableAllButtons();
        kit.page.setSlotButtonVisible(setup.slot, true);
        return false;
    }
    const std::optional<int> exitCode = runPolled(kit, setup);
    // A missing code fails like a wrong one: nullopt and 1603 both go to reportFailure, while 0
    // and 3010 pass.
    if (setup.checksExitCode && !(exitCode && setupSucceeded(*exitCode))) {
        reportFailure(kit, setup, exitCode);
        return false;
    }
    kit.page.setSlotPosition(setup.slot, 100);
    kit.page.setSlotText(setup.slot, setup.doneText);
    return true;
}

} // namespace

// A wish for a restart is not passed on to the caller: 3010 leads to the same done text and
// sign-in preparation as 0.
bool setupSucceeded(int exitCode)
{
    return exitCode == 0 || exitCode == 3010;
}

void Instal2008(InstallerKit kit)
{
    Context &ctx = kit.ctx;
    TraceScope trace(ctx, "TFrm_srvMain.Instal2008");
    createExpressFolder(ctx);
    if (runSetup(kit, kSqlExpress)) {
        ctx.ui.showPage("Tab_Uvod");
        ctx.ui.setCursor(CursorKind::Default);
        // The sign-in data is in place before the message is shown, and the buttons come back
        // last, so no other installation can be started from them meanwhile.
        prepareSignIn(ctx);
        showText(ctx, "Název sql serveru \".\\korven\", uživatel \"sa\"");
        kit.page.EnableAllButtons();
    }
}

void BMSInstallClick(InstallerKit kit)
{
    TraceScope trace(kit.ctx, "TFrm_srvMain.BMSInstallClick");
    // Nothing is left to do on false, because runSetup has then enabled the buttons already.
    if (runSetup(kit, kManagementStudio))
        kit.page.EnableAllButtons();
}

// Holds the calling thread until the client installer ends and ignores its exit code. The file is
// looked for in the current folder and then started by its bare name, so the current folder must
// be right before the call.
void B_IstalaceKlientaClick(Context &ctx, ProcessRunner &runner)
{
    TraceScope trace(ctx, "TFrm_srvMain.B_IstalaceKlientaClick");
    std::error_code ec;
    if (fs::is_regular_file(fs::current_path(ec) / "INSTDISK.EXE", ec)) {
        runner.runAndWait(ctx, {"INSTDISK.EXE", "INSTDISK.EXE", ""});
    } else {
        showText(ctx, "Nenalezen soubor INSTDISK.EXE.Instalace přerušena");
        ctx.ui.setCursor(CursorKind::Default);
    }
}

// An empty setting becomes nullopt, so the caller has a single test to make; the address itself is
// returned as it was read.
std::optional<std::string> cxButton4Click(Context &ctx)
{
    TraceScope trace(ctx, "TFrm_srvMain.cxButton4Click");
    std::optional<std::string> url = changesPageUrl(ctx);
    if (url->empty()) {
        _log(ctx, "Nastavení [DOWNLOAD] ChangesPageUrl chybí: stránka změn se neotevře", "0");
        url.reset();
    }
    return url;
}

} // namespace zuna
