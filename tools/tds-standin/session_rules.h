// What SQL Server does to sessions: ALTER DATABASE … WITH ROLLBACK IMMEDIATE ends the other
// sessions in the database, a single-user database admits one session, KILL ends a session,
// RESTORE and DROP DATABASE need the database to themselves.
#pragma once

#include "tools/tds-standin/tds_state.h"

#include <optional>
#include <string>

namespace zuna::standin {

// Sessions are numbered as @@SPID reports them: 50 + the connection.
inline constexpr int kFirstSpid = 50;

// Before a statement is answered: KILL of a live session (6104 for one's own), RESTORE (3101,
// 3102) and DROP DATABASE (3702) of a database in use, USE of a single-user database another
// session is in (924), ALTER DATABASE of such a database (5064). An answer is the statement's;
// nullopt leaves it to the rules.
std::optional<test::FakeAnswer> sessionRuleBefore(TdsStandin::State &state, int connection, const std::string &sql);
// After the statement succeeded: ALTER DATABASE x SET SINGLE_USER | READ_COMMITTED_SNAPSHOT …
// WITH ROLLBACK IMMEDIATE ends every other session whose current database is x; SINGLE_USER
// and MULTI_USER switch the mode.
void sessionRuleAfter(TdsStandin::State &state, int connection, const std::string &sql);
// The session a KILL ends: nullopt when the statement is no KILL, 0 when its condition
// (if @@SPID <> n kill n) keeps it from running.
std::optional<int> killedSpid(const std::string &sql, int mySpid);
// The database of ALTER DATABASE … SET SINGLE_USER | READ_COMMITTED_SNAPSHOT … WITH ROLLBACK.
std::optional<std::string> databaseEndingSessions(const std::string &sql);
// The database of RESTORE DATABASE (not of RESTORE FILELISTONLY and the like).
std::optional<std::string> restoredDatabase(const std::string &sql);
// RESTORE DATABASE of a database another session is in: 3101, then 3013.
test::FakeAnswer exclusiveAccessRefused();
// 924 when the database is in single-user mode and another session is in it; for a login or USE.
std::optional<test::FakeAnswer> refusedEntry(const TdsStandin::State &state, int connection,
                                             const std::string &database);

} // namespace zuna::standin
