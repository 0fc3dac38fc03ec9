// Stored scripts on the data connection.
#include "engine/objects/stored_script.h"

#include "database/script_runner.h"
#include "database/sql_helpers.h"
#include "foundation/context.h"
#include "foundation/trace_log.h"

namespace zuna::engine {

namespace {

constexpr std::string_view kOpenTransactionText =
    "Script ponechal otevřenou transakci, její změny byly odvolány (ROLLBACK)";

// True when a transaction was left open (and has now been rolled back).
bool rollBackLeftTransaction(Context &ctx)
{
    DbConnection *data = ctx.state.ADC_data.get();
    if (!data || !data->connected())
        return false;
    if (_SQLInt(ctx, *data, "SELECT @@TRANCOUNT") <= 0)
        return false;
    _updateSqlWorkI(ctx, *data, "IF @@TRANCOUNT > 0 ROLLBACK TRAN");
    // While error reports are off (the customer's actions) the line still goes to the log.
    if (ctx.state.FHlasitChyby)
        _error(ctx, "Chyba u SQL prikazu", kOpenTransactionText, true);
    else
        _log(ctx, std::string(kOpenTransactionText), "0");
    return true;
}

} // namespace

ScriptResult runStoredScript(Context &ctx, std::string script, int posun, bool threads)
{
    const ScriptOutcome outcome = parserSQL(ctx, script, posun, threads);
    if (outcome == ScriptOutcome::ConnectionFailed) {
        // The runner has logged and shown its text; the run's report must not call it a success.
        ctx.state.FBylaChyba = true;
        return ScriptResult::ConnectionFailed;
    }
    const bool leftOpen = rollBackLeftTransaction(ctx);
    return outcome == ScriptOutcome::Done && !leftOpen ? ScriptResult::Done : ScriptResult::Failed;
}

SilentErrors::SilentErrors(Context &ctx) : m_ctx(ctx), m_previous(ctx.state.FHlasitChyby)
{
    m_ctx.state.FHlasitChyby = false;
}

SilentErrors::~SilentErrors()
{
    m_ctx.state.FHlasitChyby = m_previous;
}

} // namespace zuna::engine
