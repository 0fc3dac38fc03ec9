// The actions: service control around the module extraction. "/I" checks the database
// before it touches the running service, and starts the old service again when it ends
// after stopping it.
#include "service_installer/tool_actions.h"

#include "foundation/utf8_path.h"
#include "service_installer/module_extraction.h"
#include "service_installer/service_ini.h"
#include "service_installer/tool_database.h"
#include "service_installer/tool_failure.h"

#include <filesystem>

namespace zuna::installer {

namespace fs = std::filesystem;
using namespace zuna::services;

std::string unquotedProgramPath(const std::string &registered)
{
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

ToolActions::ToolActions(Context &ctx, ServiceHost &host, ConsoleUi &console, ToolRun &run)
    : m_ctx(ctx), m_host(host), m_console(console), m_run(run),
      m_installedPath(unquotedProgramPath(CestaSluzby(host, "", run.serviceName)))
{
}

void ToolActions::writeServiceFiles(ToolDatabase &db)
{
    const fs::path program = utf8Path(m_run.programPath);
    const fs::path folder = program.parent_path();
    std::error_code ec;
    fs::create_directories(folder, ec);
    protectServiceFolder(folder);
    extractModules(db, folder, utf8String(program.filename()));
    if (serviceIniExists(folder))
        return;
    const bool testWeb = db._selectFieldInt("select dbo.if09_TESTWEBSLUZBA()") == 1;
    if (testWeb)
        m_console.writeLine(" Zapnul se testovací rešim webových služeb ");
    writeServiceIni(folder, serviceIniText(m_run, testWeb));
}

bool ToolActions::install()
{
    ToolDatabase db(m_ctx, m_console, m_run);
    db.connect();
    checkServiceBuild(m_ctx, db, m_run.database);
    const bool installed = !m_installedPath.empty();
    bool stoppedOld = false;
    if (installed) {
        stoppedOld = StopSluzby(m_host, "", m_run.serviceName);
        if (stoppedOld)
            m_run.programPath = m_installedPath;
        else
            m_console.writeLine("Nelze zastavit službu " + m_run.serviceName + " (" + m_run.programPath + ") ");
    }
    try {
        writeServiceFiles(db);
    } catch (const ToolFailure &) {
        // The old files are intact: the old service runs again.
        if (stoppedOld)
            StartSluzby(m_host, "", m_run.serviceName);
        throw;
    }
    bool registered = installed;
    if (!installed)
        registered = InstalaceSluzby(m_host, m_run.serviceName, m_run.serviceName, "System Reserved",
                                     registeredProgramPath(m_run.programPath), false);
    const bool running = StartSluzby(m_host, "", m_run.serviceName);
    if (!running)
        m_console.writeLine("Službu " + m_run.serviceName + " (" + m_run.programPath + ")  nelze spustit");
    return registered && running;
}

bool ToolActions::restart()
{
    const bool stopped = StopSluzby(m_host, "", m_run.serviceName);
    if (!stopped)
        m_console.writeLine("Nelze zastavit službu");
    const bool started = StartSluzby(m_host, "", m_run.serviceName);
    if (!started)
        m_console.writeLine("Nelze spustit službu");
    return stopped && started;
}

bool ToolActions::uninstall()
{
    if (!StopSluzby(m_host, "", m_run.serviceName))
        m_console.writeLine("Nelze zastavit službu");
    m_console.writeLine("Odinstalace služby " + m_run.serviceName);
    return OdstraneniSluzby(m_host, m_run.serviceName);
}

bool ToolActions::stop()
{
    const bool stopped = StopSluzby(m_host, "", m_run.serviceName);
    if (!stopped)
        m_console.writeLine("Nelze zastavit službu");
    return stopped;
}

bool ToolActions::start()
{
    const bool started = StartSluzby(m_host, "", m_run.serviceName);
    if (!started)
        m_console.writeLine("Nelze spustit službu");
    return started;
}

} // namespace zuna::installer
