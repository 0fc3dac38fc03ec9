// The server-wide lock and progress record ##ZUNAREINSTALACE: one reinstall per server,
// and the holder's workstation, database and position for everybody else to see.
#pragma once

#include <string_view>

namespace zuna {
struct Context;
}

namespace zuna::engine {

// Drops a lock whose holder no longer runs: the session stored in the row is not a session
// of this program that logged in before the lock was taken.
std::string_view staleLockRule();
// The statement that creates the lock on the caller's session.
std::string_view lockCreateStatement();

// True: the launch must not go on (another program holds the lock, the lock could not be
// taken, or the server is too old; the reason has been shown). False: this program holds
// the lock.
bool KontrolaInstalace(Context &ctx);
// Drops the lock when this program's master session holds it.
void ZruseniMrize(Context &ctx);
// Moves the progress bar and, when the position changed, the holder's progress row.
void pozice(Context &ctx, int position);
// Makes ctx.pozice move the progress row too.
void usePozice(Context &ctx);

} // namespace zuna::engine
