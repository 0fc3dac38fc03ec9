// The hand-over to the service installer tool. A tool of this build's protocol gets the
// password on its standard input ("-" as its argument), never on a command line that every
// local user can read, and tells the outcome by its exit code; an older tool stored in a
// database gets the original hand-over and is judged by the service manager. The tool's
// output goes to the log.
#include "services/service_handover.h"

#include "database/connection_routines.h"
#include "database/sql_helpers.h"
#include "foundation/show_text.h"
#include "foundation/text_util.h"
#include "foundation/trace_log.h"
#include "foundation/trace_scope.h"
#include "services/service_control.h"
#include "services/service_settings.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

namespace zuna::services {

namespace {

// Installs or removes the current database's service by running a separate installer tool. Both
// actions look up the database record, let prepareTool connect and provide the program, and pass
// the arguments to handOver. That asks the tool which protocol it speaks, runs it, and decides
// success by exit code or by the state of the service. The data connection in the context state is
// shared by these steps, so connecting has to come before the stored tool is read.
constexpr const char *kToolQuery = "select * from Rei_aktmoduly where SOUBOR =  'ZunaSluzbaInstal.exe' ";
constexpr const char *kInstallTitle = "Instalace služby";
constexpr const char *kRemoveTitle = "Odinstalovat službu";

// The outcome of a hand-over, shown in every mode under the action's title.
void showOutcome(Context &ctx, const char *title, const std::string &text, MsgDlgType type)
{
    MessageRequest request;
    request.text = text;
    request.caption = title;
    request.type = type;
    ctx.ui.showMessage(request);
}

// Connects, checks the build and makes the tool ready (steps 2 and 3 of the install): the
// stored tool on Windows, the shipped one elsewhere (the stored one is a Windows program).
std::optional<std::string> prepareTool(Context &ctx, const char *title)
{
    // Comes first because it opens the data connection that writeStoredTool reads from. An
    // outdated service build only produces a message there and does not stop the action.
    if (!Instal_ZunaSluzbaInstal(ctx))
        return std::nullopt;
#ifdef _WIN32
    if (!writeStoredTool(ctx))
        return std::nullopt;
    (void)title;
    return storedToolPath(ctx);
#else
    const std::string tool = toolProgramPath(ctx);
    std::error_code ec;
    // The overload with an error code does not throw; a path that cannot be examined counts as not
    // found.
    if (std::filesystem::is_regular_file(tool, ec))
        return tool;
    _errorShown(ctx, title, "Program ZunaSluzbaInstal nebyl nalezen: " + tool);
    return std::nullopt;
#endif
}

// Runs the tool, logs what it wrote; the exit code of a tool of this protocol, else
// nothing (an older tool always exits with 0).
struct ToolOutcome {
    // Test this before exitCode: a tool that could not be started leaves false and -1 here.
    bool started = false;
    int exitCode = -1;
    std::string out;
};

ToolOutcome runLogged(Context &ctx, const ToolRunner &runner, const ToolLaunch &launch, const char *title)
{
    // The runner returns an error only when there is no process result. A nonzero exit code
    // arrives as a normal result and is left to the caller.
    const auto result = runner(launch);
    if (!result) {
        _errorShown(ctx, title, "Program " + launch.program + " nelze spustit: " + result.error());
        return {};
    }
    for (const std::string &line : splitLines(result->out + result->err))
        _log(ctx, "ZunaSluzbaInstal: " + line, "0");
    return {true, result->exitCode, result->out};
}

// The state of the service in the service manager: absent, running or another state.
enum class ServicePresence { Absent, Running, Other };

// Other also stands for "could not be found out". As handOver waits for Running or Absent, an
// unreadable state never passes for success.
ServicePresence servicePresence(ServiceManager &manager, const std::string &name)
{
    const ServiceHandle scm = manager.openManager("", kScManagerConnect);
    if (scm == 0)
        return ServicePresence::Other;
    // The start mask is used for its query right; nothing is started here.
    const ServiceHandle service = manager.openService(scm, name, kServiceStartQuery);
    ServicePresence presence = ServicePresence::Absent;
    if (service != 0) {
        ServiceStatus status;
        presence = manager.queryStatus(service, status) && status.dwCurrentState == kServiceRunning
                       ? ServicePresence::Running
                       : ServicePresence::Other;
        manager.closeHandle(service);
    } else if (manager.lastError() != kErrorServiceDoesNotExist) {
        presence = ServicePresence::Other;
    }
    manager.closeHandle(scm);
    return presence;
}

// The hand-over of one action: the protocol question first; this build's protocol gets
// the password on standard input and is judged by its exit code, an older tool gets it as
// an argument and is judged by the service manager.
bool handOver(Context &ctx, const HandoverEnvironment &env, const std::string &tool,
              std::vector<std::string> arguments, const char *title, ServicePresence wanted)
{
    const SetupState &st = ctx.state;
    // For a database named Firma this gives ZUNASluzba_Firma, the name looked up when an older
    // tool is judged.
    const std::string serviceName = std::string("ZUNASluzba_") + st.FRei_databaze;
    // The question is a run of its own, so the tool is started twice: once to answer and once to
    // act.
    if (toolSpeaksProtocol(tool, env.runner, env.protocolTimeout)) {
        ToolLaunch launch{tool, std::move(arguments), {}};
        // Only the install carries a password. In its list /I, database, server, user, password,
        // folder it has index 4, so that order must stay in step with InstalujSluzbu. The removal
        // has two arguments and must not reach this line.
        if (launch.arguments.front() == "/I") {
            launch.arguments[4] = "-";
            launch.input = st.FPassword + "\n";
        }
        const ToolOutcome outcome = runLogged(ctx, env.runner, launch, title);
        // runLogged has already reported the failed start, so a second message is not needed.
        if (!outcome.started)
            return false;
        if (outcome.exitCode == 0)
            return true;
        _errorShown(ctx, title,
                    "Program ZunaSluzbaInstal skončil chybou (kód " + std::to_string(outcome.exitCode) + ")\r\n" +
                        trim(outcome.out));
        return false;
    }
    _log(ctx, "ZunaSluzbaInstal: starší verze programu, heslo se předává v parametru (starší protokol)", "0");
    if (!runLogged(ctx, env.runner, ToolLaunch{tool, std::move(arguments), {}}, title).started)
        return false;
    // Declared outside the condition so that a manager created here lives until servicePresence
    // has returned; manager is then just a borrowed pointer.
    std::unique_ptr<ServiceManager> platform;
    ServiceManager *manager = env.manager;
    if (!manager) {
        platform = makeServiceManager(serviceSettings(ctx));
        manager = platform.get();
    }
    // The older tool's exit code is not consulted. An install needs the service running, a removal
    // needs it absent, and anything else is reported as a failure.
    if (servicePresence(*manager, serviceName) == wanted)
        return true;
    _errorShown(ctx, title,
                wanted == ServicePresence::Running
                    ? "Služba " + serviceName + " po instalaci neběží (starší ZunaSluzbaInstal nehlásí výsledek)."
                    : "Služba " + serviceName + " po odinstalaci stále existuje (starší ZunaSluzbaInstal nehlásí výsledek).");
    return false;
}

} // namespace

std::expected<ProcessOutput, std::string> runTool(const ToolLaunch &launch)
{
    // The default runner. A timeout left at zero means no limit, which is what the install and
    // removal runs use.
    return runProcess(launch.program, launch.arguments, launch.input, launch.timeout);
}

std::string toolProgramPath(const Context &ctx)
{
#ifdef _WIN32
    constexpr const char *kToolFile = "ZunaSluzbaInstal.exe";
#else
    constexpr const char *kToolFile = "ZunaSluzbaInstal";
#endif
    return (std::filesystem::path(ctx.state.FTemp) / kToolFile).string();
}

std::string storedToolPath(const Context &ctx)
{
    // The folder of its own keeps the stored program from landing on the shipped one, which has
    // the same file name on Windows.
    return (std::filesystem::path(ctx.state.FTemp) / "ZunaSluzbaInstal_DB" / "ZunaSluzbaInstal.exe").string();
}

bool writeStoredTool(Context &ctx)
{
    namespace fs = std::filesystem;
    DbConnection *data = ctx.state.ADC_data.get();
    // A missing connection is treated like a failed query: nothing is written and false is
    // returned.
    auto rows = data ? _OpenSQL(ctx, *data, kToolQuery) : std::nullopt;
    if (!rows)
        return false;
    // A missing row and an empty column both give an empty string and share the same message.
    const std::string bytes = rows->eof() ? std::string() : rows->asString("ULOHA");
    if (bytes.empty()) {
        _errorShown(ctx, kInstallTitle, "Program ZunaSluzbaInstal.exe není v databázi " + ctx.state.FRei_databaze);
        return false;
    }
    const fs::path target = fs::u8path(storedToolPath(ctx));
    // The temporary file lies beside the target, so the rename stays within one folder and the
    // final name appears only after the write has succeeded.
    const fs::path temporary = fs::path(target).concat(".tmp");
    std::error_code ec;
    // The result is not tested here: without the folder the stream cannot open, and the check
    // after the write reports it.
    fs::create_directories(target.parent_path(), ec);
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closing before the test flushes the buffer, so an error that shows only then, such as a
        // full disk, still prevents the rename.
        out.close();
        if (out)
            fs::rename(temporary, target, ec);
        if (!out || ec) {
            fs::remove(temporary, ec);
            _errorShown(ctx, kInstallTitle, "Nelze zapsat soubor " + target.string());
            return false;
        }
    }
    // The owner needs the execute right to start the file where the system asks for one; a failure
    // here is not reported.
    fs::permissions(target, fs::perms::owner_all, fs::perm_options::add, ec);
    return true;
}

bool toolSpeaksProtocol(const std::string &program, const ToolRunner &runner, std::chrono::milliseconds timeout)
{
    const auto result = runner(ToolLaunch{program, {kToolProtocolSwitch}, {}, timeout});
    // An error, a timeout or a nonzero exit code all count as an older tool.
    if (!result || result->timedOut || result->exitCode != 0)
        return false;
    // The answer may stand among other lines, but its own line must match exactly once surrounding
    // blanks are trimmed.
    for (const std::string &line : splitLines(result->out))
        if (trim(line) == kToolProtocolAnswer)
            return true;
    return false;
}

std::string folderArgument(const std::string &CestaSluzba)
{
    std::string folder = CestaSluzba;
    // "D:\Zuna\\" becomes "D:\Zuna". The last character is never removed, so "/" stays "/" and an
    // empty text stays empty.
    while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/'))
        folder.pop_back();
    return folder;
}

DBZuna *databaseRecord(SetupState &state, const std::string &name)
{
    // Returns the address of the list's own element, so changes through it reach the list. With
    // equal names the first one wins.
    for (DBZuna &record : state.FSeznamDBZuna)
        if (equalsNoCase(record.Nazev, name))
            return &record;
    return nullptr;
}

bool Instal_ZunaSluzbaInstal(Context &ctx)
{
    TraceScope trace(ctx, "TFrm_srvMain.Instal_ZunaSluzbaInstal");
    SetupState &st = ctx.state;
    DbConnection *data = connectionOf(ctx, ConnectionRole::Data);
    if (!data)
        return false;
    // An open connection to another database is dropped so that the block below reconnects to the
    // current one. The names are compared without regard to case.
    if (data->connected() && toUpper(data->databaseName()) != toUpper(st.FRei_databaze))
        data->close();
    if (!data->connected()) {
        data->setConnectionString(Sestavuj(ctx, st.FRei_databaze));
        if (auto opened = connectWithHooks(ctx, *data, ConnectionRole::Data); !opened) {
            _errorShown(ctx, kInstallTitle, opened.error().message());
            return false;
        }
    }
    auto rows = _OpenSQL(ctx, *data, "select datumcompilace from Rei_aktmoduly where SOUBOR = 'zunasluzba.exe'");
    // The version check is advisory, so a failed query does not hold up the action; the connection
    // itself is ready.
    if (!rows)
        return true;
    // The first eight characters are compared as text, which matches date order for year, month,
    // day: "20180105" passes and "20171120" does not. The end-of-rows test must come first, as
    // there may be no row to read.
    if (!rows->eof() && rows->asString(0).substr(0, 8) >= kSetupMinimumServiceBuild)
        return true;
    if (rows->eof())
        showText(ctx, "Služba není v nainstalované verzi. \r\nNainstalujte aktuální reinstalaci.");
    else
        showText(ctx, "Nelze spustit službu, protože platná verze služby v nainstalované verzi na databázi " +
                          st.FRei_databaze + " musí být od verze 20171121." + "\r\n" +
                          " Nainstalujte aktuální reinstalaci.");
    return true;
}

bool InstalujSluzbu(Context &ctx, const HandoverEnvironment &env)
{
    TraceScope trace(ctx, "TFrm_srvMain.InstalujSluzbu");
    SetupState &st = ctx.state;
    const DBZuna *record = databaseRecord(st, st.FRei_databaze);
    // No record, or a record that does not ask for a service, returns false without a message.
    if (!record || !record->InstalSluzba)
        return false;
    const std::string folder = folderArgument(record->CestaSluzba);
    const auto tool = prepareTool(ctx, kInstallTitle);
    if (!tool)
        return false;
    // Needs the connection made by prepareTool, so it cannot move above it. The answer 1 only
    // informs the user; the install goes on.
    if (_SQLInt(ctx, *st.ADC_data, "select dbo.if09_TESTWEBSLUZBA()") == 1)
        showText(ctx, "Instalace nastaví webové služby na testovací servery (eet...) v ZunaSluzba.ini");
    if (!handOver(ctx, env, *tool, {"/I", st.FRei_databaze, st.FServer, st.FJmeno, st.FPassword, folder},
                  kInstallTitle, ServicePresence::Running))
        return false;
    showOutcome(ctx, kInstallTitle, " Instalace dokončena ", MsgDlgType::Information);
    return true;
}

bool OdinstalaceSluzby(Context &ctx, const std::string &, bool, const HandoverEnvironment &env)
{
    TraceScope trace(ctx, "TFrm_srvMain.OdinstalaceSluzby");
    SetupState &st = ctx.state;
    const DBZuna *record = databaseRecord(st, st.FRei_databaze);
    // Only a service marked as installed is removed; otherwise false is returned without a
    // message.
    if (!record || !record->JeInstalSluzba)
        return false;
    const auto tool = prepareTool(ctx, kRemoveTitle);
    if (!tool)
        return false;
    if (!handOver(ctx, env, *tool, {"/U", st.FRei_databaze}, kRemoveTitle, ServicePresence::Absent))
        return false;
    showOutcome(ctx, kRemoveTitle, " Odinstalace dokončena ", MsgDlgType::Information);
    return true;
}

bool JeInstalaceSluzby(Context &ctx, const std::vector<std::string> &selectedDatabases)
{
    TraceScope trace(ctx, "JeInstalaceSluzby");
    const SetupState &st = ctx.state;
    // Any of the three start modes answers false before the selection is looked at.
    if (st.FAutoStart || st.FZunaStart || st.FSluzbaStart)
        return false;
    for (const std::string &name : selectedDatabases) {
        const DBZuna *record = databaseRecord(ctx.state, name);
        // One selected database that wants the service and does not have it yet is enough. Names
        // without a record are passed over, and an empty selection gives false.
        if (record && !record->JeInstalSluzba && record->InstalSluzba)
            return true;
    }
    return false;
}

} // namespace zuna::services
