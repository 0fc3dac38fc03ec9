// A connection the server dropped halts the run's statements: the database being
// reinstalled ends at once, and the whole run when it was the master or the install connection.
#pragma once

#include <string_view>

namespace zuna {

struct Context;
class DbConnection;

// A loss is recorded and no statement may be sent until it is cleared.
bool connectionLost(const Context &ctx);
// Whether a statement may not be sent on connection: after a loss nothing is sent, except
// the lock's release on a master connection that is itself alive, outside a database's reinstall.
bool statementRefused(const Context &ctx, const DbConnection &connection);
// Records the loss of connection in the step now running and reports it once (logged,
// counted, shown in every mode); a loss recorded already is not reported again.
void reportConnectionLoss(Context &ctx, const DbConnection &connection, std::string_view text);
// Records a loss that has been reported already (the script runner reports its own).
void markConnectionLoss(Context &ctx, bool master);
// The next database may run: a loss of the data, install or a worker connection is
// forgotten; the master or install connection's stays for the rest of the run.
void clearConnectionLoss(Context &ctx);

} // namespace zuna
