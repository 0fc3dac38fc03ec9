// The actions: service control around the module extraction. "/I" checks the database
// before it touches the running service, changes the service folder all or nothing, and
// starts the old service again whichever way it ends after stopping it.
#include "service_installer/tool_actions.h"

#include "foundation/utf8_path.h"
#include "service_installer/module_extraction.h"
#include "service_installer/module_staging.h"
#include "service_installer/service_ini.h"
#include "service_installer/tool_database.h"
#include "service_installer/tool_failure.h"

#include <filesystem>

namespace zuna::installer {

namespace fs = std::filesystem;
using namespace zuna::services;

// Carries out the tool's actions through the service host and reports failed starts and stops as
// console lines. Installation is the long path: it connects to the database, checks the build,
// stops an installed service, stages and swaps in the files, then starts the service, registering
// it first when it is new. The swap can be undone through the ModuleStaging object until keep() is
// called, which is how a stopped service gets its old files back when the new ones do not start.
std::string unquotedProgramPath(const std::string &registered)
{
    // The size test keeps a single quote character from counting as both the opening and the
    // closing one. A quoted path of 20 characters comes back with 18.
    if (registered.size() >= 2 && registered.front() == '"' && registered.back() == '"')
        return registered.substr(1, registered.size() - 2);
    return registered;
}

std::string registeredProgramPath(const std::string &path)
{
#ifdef _WIN32
    return "\"" + path + "\"";
#else
    return path;
#endif
}

// The installed path is read once, before an action changes the registration. install() takes an
// empty path to mean that no service is installed yet.
ToolActions::ToolActions(Context &ctx, ServiceHost &host, ConsoleUi &console, ToolRun &run, const ZipLimits &limits)
    : m_ctx(ctx), m_host(host), m_console(console), m_run(run), m_limits(limits),
      m_installedPath(unquotedProgramPath(CestaSluzby(host, "", run.serviceName)))
{
}

// Extraction and the configuration text come before apply(), so a database error or a refused
// value ends the action before the swap starts. From apply() on, an exception triggers the
// rollback here, because the caller has no staging object yet.
std::unique_ptr<ModuleStaging> ToolActions::writeServiceFiles(ToolDatabase &db)
{
    const fs::path program = utf8Path(m_run.programPath);
    const fs::path folder = program.parent_path();
    std::error_code ec;
    fs::create_directories(folder, ec);
    protectServiceFolder(folder);
    auto staging = std::make_unique<ModuleStaging>(folder);
    stageModules(db, *staging, utf8String(program.filename()), m_limits);
    std::string ini;
    if (!serviceIniExists(folder)) {
        // A failed query gives -1 and a missing row 0, so only an explicit 1 turns the test mode
        // on and a failed read does not stop the installation.
        const bool testWeb = db._selectFieldInt("select dbo.if09_TESTWEBSLUZBA()") == 1;
        if (testWeb)
            m_console.writeLine(" Zapnul se testovací rešim webových služeb ");
        auto text = serviceIniText(m_run, testWeb);
        if (!text)
            throw ToolFailure("EFCreateError", text.error());
        // An empty ini means below that the folder already has its file. A built text is not
        // empty, since it has fixed lines.
        ini = std::move(*text);
    }
    try {
        staging->apply();
        // The file is noted for the rollback only when this run created it. On false another file
        // appeared meanwhile, and it must not be recorded as ours.
        if (!ini.empty() && writeServiceIni(folder, ini))
            staging->noteCreated(folder / kServiceIniName);
    } catch (...) {
        staging->rollback();
        writeRollbackProblems(*staging);
        throw;
    }
    return staging;
}

void ToolActions::writeRollbackProblems(const ModuleStaging &staging)
{
    for (const std::string &problem : staging.rollbackProblems())
        m_console.writeLine("Původní soubor nelze vrátit: " + problem);
}

void ToolActions::writeReason(const std::string &reason)
{
    if (!reason.empty())
        m_console.writeLine("Důvod: " + reason);
}

void ToolActions::restartOld()
{
    if (StartSluzby(m_host, "", m_run.serviceName))
        return;
    m_console.writeLine("Nelze spustit službu");
    writeReason(m_host.lastFailure);
}

bool ToolActions::install()
{
    // Connecting and checking the build come before the stop, so a refusal here leaves a running
    // service untouched.
    ToolDatabase db(m_ctx, m_console, m_run);
    db.connect();
    checkServiceBuild(m_ctx, db, m_run.database);
    const bool installed = !m_installedPath.empty();
    bool stoppedOld = false;
    if (installed) {
        stoppedOld = StopSluzby(m_host, "", m_run.serviceName);
        if (stoppedOld) {
            // The update goes where the registered service runs, even if the command line names
            // another folder.
            m_run.programPath = m_installedPath;
        } else {
            m_console.writeLine("Nelze zastavit službu " + m_run.serviceName + " (" + m_run.programPath + ") ");
            writeReason(m_host.lastFailure);
        }
    }
    std::unique_ptr<ModuleStaging> staging;
    try {
        staging = writeServiceFiles(db);
    } catch (...) {
        // Whatever ended the files (also an exhausted memory), the old files are back: the
        // old service runs again.
        if (stoppedOld)
            restartOld();
        throw;
    }
    if (!installed) {
        staging->keep(); // no old service to go back to
        const bool registered = InstalaceSluzby(m_host, m_run.serviceName, m_run.serviceName, "System Reserved",
                                                registeredProgramPath(m_run.programPath), true);
        const bool running = startNew();
        if (running && registered)
            m_console.writeLine("Služba " + m_run.serviceName + " se nainstalovala a spustila");
        return registered && running;
    }
    bool running = false;
    // An exception during the start is handled like a plain false: the old files return before it
    // travels on.
    try {
        running = startNew();
    } catch (...) {
        if (stoppedOld)
            swapBack(*staging);
        throw;
    }
    if (stoppedOld && !running)
        swapBack(*staging);
    staging->keep();
    // After a swap back the old service may run again, yet running is still false: the update
    // itself failed.
    return running;
}

bool ToolActions::startNew()
{
    const bool running = StartSluzby(m_host, "", m_run.serviceName);
    if (!running) {
        m_console.writeLine("Službu " + m_run.serviceName + " (" + m_run.programPath + ")  nelze spustit");
        writeReason(m_host.lastFailure);
    }
    return running;
}

// The stop comes first although the start failed, because the process may still be up and Windows
// does not let a running program's file be overwritten. Its result is ignored, so the rollback is
// tried either way.
void ToolActions::swapBack(ModuleStaging &staging)
{
    // The new files do not run: the old ones do.
    StopSluzby(m_host, "", m_run.serviceName);
    staging.rollback();
    writeRollbackProblems(staging);
    m_console.writeLine("Vráceny původní soubory služby " + m_run.serviceName);
    restartOld();
}

bool ToolActions::restart()
{
    // Two statements, not one && expression, so the start is tried even after a failed stop. A
    // failed stop followed by a good start still returns false.
    const bool stopped = stop();
    const bool started = start();
    return stopped && started;
}

bool ToolActions::uninstall()
{
    // The result is ignored: a service that is not running can fail to stop and must still be
    // removable. Only the removal decides the outcome.
    stop();
    m_console.writeLine("Odinstalace služby " + m_run.serviceName);
    return OdstraneniSluzby(m_host, m_run.serviceName);
}

bool ToolActions::stop()
{
    const bool stopped = StopSluzby(m_host, "", m_run.serviceName);
    if (!stopped) {
        m_console.writeLine("Nelze zastavit službu");
        writeReason(m_host.lastFailure);
    }
    return stopped;
}

bool ToolActions::start()
{
    const bool started = StartSluzby(m_host, "", m_run.serviceName);
    if (!started) {
        m_console.writeLine("Nelze spustit službu");
        writeReason(m_host.lastFailure);
    }
    return started;
}

} // namespace zuna::installer
