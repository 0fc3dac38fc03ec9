// Other sessions driven out of the install database before its restore.
#pragma once

#include "foundation/db_result_set.h"

#include <string>
#include <vector>

namespace zuna {
struct Context;
}

namespace zuna::engine {

struct ReinstallHooks;

// One session of sp_who2 to end.
struct SessionToEnd {
    long long spid = 0;
    std::string hostname;
};

// The sessions of sp_who2 that sit in database, user sessions only (50 and above), not
// ownSpid, each once: sp_who2 pads SPID and HostName and lists a parallel request once per
// worker. A SPID that is not a whole number is skipped.
std::vector<SessionToEnd> sessionsToEnd(const DbResultSet &who, const std::string &database, long long ownSpid);

// Kills every other session of the database and sends each workstation the notice.
void odpojSessions(Context &ctx, const ReinstallHooks &hooks, const std::string &database);

} // namespace zuna::engine
