// The hand-over to the service installer tool. The password travels on the tool's standard
// input ("-" as its argument), never on a command line that every local user can read; the
// tool's exit code tells the outcome and its output goes to the log.
#include "services/service_handover.h"

#include "database/connection_routines.h"
#include "database/sql_helpers.h"
#include "foundation/show_text.h"
#include "foundation/text_util.h"
#include "foundation/trace_log.h"
#include "foundation/trace_scope.h"

#include <filesystem>
#include <fstream>

namespace zuna::services {

namespace {

constexpr const char *kToolQuery = "select * from Rei_aktmoduly where SOUBOR =  'ZunaSluzbaInstal.exe' ";
constexpr const char *kErrorTitle = "Instalace služby";

#ifdef _WIN32
// Writes the stored tool into the program folder. An empty or missing row writes nothing.
bool writeStoredTool(Context &ctx, const std::string &file)
{
    auto rows = _OpenSQL(ctx, *ctx.state.ADC_data, kToolQuery);
    if (!rows)
        return false;
    const std::string bytes = rows->asString("ULOHA");
    if (bytes.empty()) {
        _error(ctx, kErrorTitle, "Program ZunaSluzbaInstal.exe není v databázi " + ctx.state.FRei_databaze, true);
        return false;
    }
    std::ofstream out(std::filesystem::u8path(file), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        _error(ctx, kErrorTitle, "Nelze zapsat soubor " + file, true);
        return false;
    }
    return true;
}
#endif

// Connects, checks the build and makes the tool ready (steps 2 and 3 of the install).
bool prepareTool(Context &ctx)
{
    if (!Instal_ZunaSluzbaInstal(ctx))
        return false;
    const std::string tool = toolProgramPath(ctx);
#ifdef _WIN32
    return writeStoredTool(ctx, tool);
#else
    std::error_code ec;
    if (std::filesystem::is_regular_file(tool, ec))
        return true;
    _error(ctx, kErrorTitle, "Program ZunaSluzbaInstal nebyl nalezen: " + tool, true);
    return false;
#endif
}

// Runs the tool, logs what it wrote and tells whether it succeeded.
bool handOver(Context &ctx, const ToolRunner &runner, ToolLaunch launch)
{
    const auto result = runner(launch);
    if (!result) {
        _error(ctx, kErrorTitle, "Program " + launch.program + " nelze spustit: " + result.error(), true);
        return false;
    }
    for (const std::string &line : splitLines(result->out + result->err))
        _log(ctx, "ZunaSluzbaInstal: " + line, "0");
    if (result->exitCode == 0)
        return true;
    _error(ctx, kErrorTitle,
           "Program ZunaSluzbaInstal skončil chybou (kód " + std::to_string(result->exitCode) + ")\r\n" +
               trim(result->out),
           true);
    return false;
}

} // namespace

std::expected<ProcessOutput, std::string> runTool(const ToolLaunch &launch)
{
    return runProcess(launch.program, launch.arguments, launch.input);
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

std::string folderArgument(const std::string &CestaSluzba)
{
    std::string folder = CestaSluzba;
    while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/'))
        folder.pop_back();
    return folder;
}

DBZuna *databaseRecord(SetupState &state, const std::string &name)
{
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
    if (data->connected() && toUpper(data->databaseName()) != toUpper(st.FRei_databaze))
        data->close();
    if (!data->connected()) {
        data->setConnectionString(Sestavuj(ctx, st.FRei_databaze));
        if (auto opened = connectWithHooks(ctx, *data, ConnectionRole::Data); !opened) {
            _error(ctx, kErrorTitle, opened.error().message(), true);
            return false;
        }
    }
    auto rows = _OpenSQL(ctx, *data, "select datumcompilace from Rei_aktmoduly where SOUBOR = 'zunasluzba.exe'");
    if (!rows)
        return true;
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

bool InstalujSluzbu(Context &ctx, const ToolRunner &runner)
{
    TraceScope trace(ctx, "TFrm_srvMain.InstalujSluzbu");
    SetupState &st = ctx.state;
    const DBZuna *record = databaseRecord(st, st.FRei_databaze);
    if (!record || !record->InstalSluzba)
        return false;
    const std::string folder = folderArgument(record->CestaSluzba);
    if (!prepareTool(ctx))
        return false;
    if (_SQLInt(ctx, *st.ADC_data, "select dbo.if09_TESTWEBSLUZBA()") == 1)
        showText(ctx, "Instalace nastaví webové služby na testovací servery (eet...) v ZunaSluzba.ini");
    const ToolLaunch launch{toolProgramPath(ctx),
                            {"/I", st.FRei_databaze, st.FServer, st.FJmeno, "-", folder},
                            st.FPassword + "\n"};
    if (!handOver(ctx, runner, launch))
        return false;
    showText(ctx, " Instalace dokončena ");
    return true;
}

bool OdinstalaceSluzby(Context &ctx, const std::string &, bool, const ToolRunner &runner)
{
    TraceScope trace(ctx, "TFrm_srvMain.OdinstalaceSluzby");
    SetupState &st = ctx.state;
    const DBZuna *record = databaseRecord(st, st.FRei_databaze);
    if (!record || !record->JeInstalSluzba)
        return false;
    if (!prepareTool(ctx))
        return false;
    if (!handOver(ctx, runner, ToolLaunch{toolProgramPath(ctx), {"/U", st.FRei_databaze}, {}}))
        return false;
    showText(ctx, " Odinstalace dokončena ");
    return true;
}

bool JeInstalaceSluzby(Context &ctx, const std::vector<std::string> &selectedDatabases)
{
    TraceScope trace(ctx, "JeInstalaceSluzby");
    const SetupState &st = ctx.state;
    if (st.FAutoStart || st.FZunaStart || st.FSluzbaStart)
        return false;
    for (const std::string &name : selectedDatabases) {
        const DBZuna *record = databaseRecord(ctx.state, name);
        if (record && !record->JeInstalSluzba && record->InstalSluzba)
            return true;
    }
    return false;
}

} // namespace zuna::services
