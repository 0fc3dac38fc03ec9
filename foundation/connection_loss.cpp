// The run's record of a dropped connection.
#include "foundation/connection_loss.h"

#include "foundation/context.h"
#include "foundation/trace_log.h"

#include <string>

namespace zuna {

// Keeps one loss record in the run's state, which decides whether statements may still be sent.
// The first loss creates the record, later ones can only widen it to the whole run, and clearing
// between databases removes it unless it is marked as such.
bool connectionLost(const Context &ctx)
{
    return ctx.state.runRecord.connectionLoss.has_value();
}

bool statementRefused(const Context &ctx, const DbConnection &connection)
{
    const std::optional<ConnectionLoss> &loss = ctx.state.runRecord.connectionLoss;
    if (!loss)
        return false;
    // Connections are told apart by address, so this must be the very object the state holds as
    // master.
    const bool liveMaster = &connection == ctx.state.ADC_master.get() && !loss->masterItself;
    return !(liveMaster && ctx.state.runRecord.step.empty());
}

void markConnectionLoss(Context &ctx, bool master)
{
    RunRecord &record = ctx.state.runRecord;
    if (record.connectionLoss) {
        // Only ever raised: a later worker loss cannot turn a run-ending loss back into one that
        // can be cleared.
        record.connectionLoss->master = record.connectionLoss->master || master;
        return;
    }
    record.connectionLoss = ConnectionLoss{record.step, master};
}

void reportConnectionLoss(Context &ctx, const DbConnection &connection, std::string_view text)
{
    if (connectionLost(ctx))
        return;
    // The master and the install connection serve every database: without them the run ends.
    const bool masterItself = &connection == ctx.state.ADC_master.get();
    // Must come before the next line, which writes into the record created here.
    markConnectionLoss(ctx, masterItself || &connection == ctx.state.ADC_INSTAL.get());
    ctx.state.runRecord.connectionLoss->masterItself = masterItself;
    const std::string database = connection.databaseName();
    _errorShown(ctx, "Chyba", "Spojení se serverem bylo přerušeno (databáze " + database + "), další příkazy se neposílají: " +
                                  std::string(text));
}

void clearConnectionLoss(Context &ctx)
{
    std::optional<ConnectionLoss> &loss = ctx.state.runRecord.connectionLoss;
    if (loss && !loss->master)
        loss.reset();
}

} // namespace zuna
