// Deployment from REI_INSTALSCRIPT, the customer's actions and the rights of public.
#include "engine/objects/deployment.h"

#include "database/script_runner.h"
#include "database/sql_helpers.h"
#include "engine/objects/stored_script.h"
#include "engine/objects/version_scripts.h"
#include "engine/schema/constraints.h"
#include "foundation/context.h"
#include "foundation/trace_log.h"

#include <optional>
#include <string>

namespace zuna::engine {

namespace {

// Reads the object scripts from one row of the install database and runs them in a fixed order:
// synonyms, views, procedures, the actions in C09182, triggers, then constraints, the end scripts
// and the denials for public. Each script is moved out of the shared structure, adapted by
// UpravText and handed to the script runner, so one set of scripts serves a single deployment. A
// lost connection ends the sequence at once, while other script results let it go on.
constexpr std::string_view kInstallScriptQuery =
    "select REI_INSTALSCRIPT_ID,  IPROCEDURE = cast(IPROCEDURE as nvarchar(max)),ITRIGER = cast(ITRIGER as "
    "nvarchar(max)),ICONSTRAINTS = cast(ICONSTRAINTS as nvarchar(max)),IVIEW = cast(IVIEW as nvarchar(max)),ISYNONYMS "
    "= cast(ISYNONYMS as nvarchar(max))\r\nfrom REI_INSTALSCRIPT";

constexpr std::string_view kRoutine = "TFrm_srvMain.Nasazenivseho";

// The exit line of the deployment is a milestone (priority "0"), on every path out.
class DeploymentTrace {
  public:
    explicit DeploymentTrace(Context &ctx) : m_ctx(ctx) { _log(m_ctx, "Z " + std::string(kRoutine), "9"); }
    ~DeploymentTrace() { _log(m_ctx, "K " + std::string(kRoutine), "0"); }

    // A copy would write a second exit line when destroyed, so copying is ruled out.
    DeploymentTrace(const DeploymentTrace &) = delete;
    DeploymentTrace &operator=(const DeploymentTrace &) = delete;

  private:
    Context &m_ctx;
};

// Synonyms go in before views, so a view that refers to one can resolve it when it is created.
// Both texts are moved out of scripts and cannot be used again afterwards.
bool deployViewsAndSynonyms(Context &ctx, InstallScripts &scripts)
{
    ctx.ui.setStatus(" Instalace synonyms");
    _log(ctx, "Z-Instalace synonyms", "0");
    // Only a lost connection stops the deployment; another result from the script does not hold
    // back the objects that follow.
    if (runStoredScript(ctx, UpravText(ctx, std::move(scripts.synonyms), ""), 1, false) == ScriptResult::ConnectionFailed)
        return false;
    _log(ctx, "k-Instalace synonyms", "0");

    ctx.ui.setStatus(" Instalace view");
    _log(ctx, "Z-Instalace view", "0");
    ctx.pozice(ctx, 73);
    if (runStoredScript(ctx, UpravText(ctx, std::move(scripts.views), ""), 7, false) == ScriptResult::ConnectionFailed)
        return false;
    _log(ctx, "K-Instalace view", "0");
    ctx.pozice(ctx, 82);
    return true;
}

// Procedures are the only scripts spread over the worker connections.
bool deployProcedures(Context &ctx, InstallScripts &scripts)
{
    ctx.ui.setStatus(" Instalace procedur");
    _log(ctx, "Z-Instalace procedur", "0");
    std::string procedures = std::move(scripts.procedures);
    _log(ctx, "st.Assign(ADS_INSTALIPROCEDURE)", "0");
    procedures = UpravText(ctx, std::move(procedures), "");
    _log(ctx, "Po upravText", "0");
    ctx.ui.processEvents();
    _log(ctx, "Pred Parser", "0");
    // The last argument is true only here; synonyms, views, triggers and the C09182 actions pass
    // false.
    if (runStoredScript(ctx, std::move(procedures), 10, true) == ScriptResult::ConnectionFailed)
        return false;
    _log(ctx, "Po Parser", "0");
    _log(ctx, "K-Instalace procedur", "0");
    return true;
}

bool deployTriggers(Context &ctx, InstallScripts &scripts)
{
    ctx.ui.setStatus(" Instalace trigger");
    _log(ctx, "Z-Instalace triger", "0");
    if (runStoredScript(ctx, UpravText(ctx, std::move(scripts.triggers), ""), 2, false) == ScriptResult::ConnectionFailed)
        return false;
    ctx.pozice(ctx, 94);
    _log(ctx, "K-Instalace triger", "0");
    return true;
}

} // namespace

// Returns nothing both when the query fails and when there is nothing to deploy, so a caller
// holding a value has at least one non-empty script. Only the first row is read.
std::optional<InstallScripts> readInstallScripts(Context &ctx)
{
    std::optional<DbResultSet> row = _OpenSQL(ctx, *ctx.state.ADC_INSTAL, kInstallScriptQuery);
    if (!row)
        return std::nullopt; // reported by _OpenSQL
    InstallScripts scripts;
    if (!row->eof()) {
        scripts.synonyms = row->asString("ISYNONYMS");
        scripts.views = row->asString("IVIEW");
        scripts.procedures = row->asString("IPROCEDURE");
        scripts.triggers = row->asString("ITRIGER");
    }
    // A table without rows ends up here too, since the four texts are then still empty. One filled
    // script is enough to go on.
    const bool none = scripts.synonyms.empty() && scripts.views.empty() && scripts.procedures.empty() &&
                      scripts.triggers.empty();
    if (none) {
        _error(ctx, "Chyba instalační databáze",
               "Tabulka REI_INSTALSCRIPT v instalační databázi neobsahuje skripty, objekty se neruší", true);
        return std::nullopt;
    }
    return scripts;
}

std::string_view installScriptQuery()
{
    return kInstallScriptQuery;
}

// A failed query skips the loop and still returns true, so the deployment continues without these
// actions; only a lost connection while running one gives false.
bool Akce_C09182(Context &ctx)
{
    _log(ctx, "Z-Akce_C09182", "0");
    std::optional<DbResultSet> actions = _OpenSQL(ctx, *ctx.state.ADC_data, "select * from C09182");
    for (; actions && !actions->eof(); actions->next()) {
        // Created anew for each action, so it covers that one script and ends before the next row
        // is fetched.
        SilentErrors silent(ctx);
        if (runStoredScript(ctx, UpravText(ctx, actions->asString("SQL"), ""), 5, false) == ScriptResult::ConnectionFailed)
            return false;
    }
    _log(ctx, "K-Akce_C09182", "0");
    return true;
}

void ZruseniPublic(Context &ctx)
{
    // The query builds whole statements: an OBJEKT of "X" gives " DENY ALL ON X TO public ". They
    // are read from the install database but run on the data connection.
    std::optional<DbResultSet> denials =
        _OpenSQL(ctx, *ctx.state.ADC_INSTAL, "select ' DENY ALL ON '+OBJEKT +' TO public ' from REI_ZAKOBJEKTY");
    for (; denials && !denials->eof(); denials->next())
        _updateSqlWorkI(ctx, *ctx.state.ADC_data, denials->asString(0));
}

bool Nasazenivseho(Context &ctx)
{
    std::optional<InstallScripts> scripts = readInstallScripts(ctx);
    // The scripts are moved only after && has shown that they exist; when reading fails, the
    // deployment does not start and nothing is changed.
    return scripts && Nasazenivseho(ctx, std::move(*scripts));
}

bool Nasazenivseho(Context &ctx, InstallScripts scripts)
{
    DeploymentTrace trace(ctx);
    // The order lies in the || chain: each step runs only if the one before it succeeded, so the
    // actions from C09182 find the new procedures but run before the triggers are deployed.
    if (!deployViewsAndSynonyms(ctx, scripts) || !deployProcedures(ctx, scripts) || !Akce_C09182(ctx) ||
        !deployTriggers(ctx, scripts))
        return false;

    ctx.ui.setStatus("Zapnutí a instalace constrainst");
    _log(ctx, "Z-Zapnutí a instalace constrainst", "0");
    ZapniConstraints(ctx);
    _log(ctx, "K-Zapnutí a instalace constrainst", "0");
    ctx.pozice(ctx, 95);

    if (!RunScript(ctx, kEndScripts, 96, 99))
        return false;
    ctx.ui.setStatus(" Zruseni práv pro role PUBLIC");
    ctx.pozice(ctx, 100);
    // The denials come last because DENY needs its object to exist, and the end scripts have run
    // by then.
    ZruseniPublic(ctx);
    _log(ctx, "Free ST", "0");
    return true;
}

} // namespace zuna::engine
