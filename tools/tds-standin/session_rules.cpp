// The session rules, with SQL Server's numbers and texts.
#include "tools/tds-standin/session_rules.h"

#include "foundation/text_util.h"
#include "tools/tds-standin/tds_builtin.h"

#include <algorithm>
#include <regex>

namespace zuna::standin {

namespace {

using test::FakeAnswer;

// One capture group for a database name: either bracketed, with ]] standing for a bracket inside
// it, or a bare run without whitespace, semicolon or opening bracket. The inner groups do not
// capture, so the name is group 1 wherever the macro is used and later groups keep their numbers.
#define ZUNA_NAME R"((\[(?:[^\]]|\]\])*\]|[^\s;\[]+))"

// Group 1 is the number in the optional condition and stays unmatched for a plain KILL; group 2 is
// the session to end.
const std::regex kKill(R"(^\s*(?:if\s+@@SPID\s*<>\s*(\d+)\s+)?kill\s+(\d+)\s*;?\s*$)", std::regex::icase);
// Group 2 is the option word and group 3 all that follows it. [\s\S] is used because a dot would
// stop at a line break.
const std::regex kAlter(R"(^\s*ALTER\s+DATABASE\s+)" ZUNA_NAME R"(\s+SET\s+(\w+)([\s\S]*)$)", std::regex::icase);
const std::regex kRollback(R"(\bWITH\s+ROLLBACK\s+(IMMEDIATE|AFTER)\b)", std::regex::icase);
const std::regex kRestore(R"(^\s*RESTORE\s+DATABASE\s+)" ZUNA_NAME R"([\s\S]*$)", std::regex::icase);
const std::regex kDrop(R"(^\s*DROP\s+DATABASE\s+)" ZUNA_NAME R"(\s*;?\s*$)", std::regex::icase);
const std::regex kUse(R"(^\s*USE\s+)" ZUNA_NAME R"(\s*;?\s*$)", std::regex::icase);

#undef ZUNA_NAME

// Builds one answer carrying several errors in the order given. The list must not be empty, since
// its first entry makes the answer itself and the others are appended behind it.
FakeAnswer errors(std::vector<std::pair<long, std::string>> messages, int severity = 16)
{
    FakeAnswer answer = FakeAnswer::error(messages.front().first, messages.front().second).withSeverity(severity);
    for (std::size_t i = 1; i < messages.size(); ++i)
        answer.errors.push_back(DbError{messages[i].second, messages[i].first, "42000"});
    return answer;
}

// The connections other than this one whose current database is the named one; mutex held.
std::vector<int> othersIn(const TdsStandin::State &state, int connection, const std::string &database)
{
    std::vector<int> others;
    for (const auto &[other, current] : state.currentDatabase) {
        if (other != connection && equalsNoCase(current, database))
            others.push_back(other);
    }
    return others;
}

// Caller holds the mutex. A connection with no recorded database counts as being in none.
bool isIn(const TdsStandin::State &state, int connection, const std::string &database)
{
    const auto found = state.currentDatabase.find(connection);
    return found != state.currentDatabase.end() && equalsNoCase(found->second, database);
}

// Caller holds the mutex. The names are scanned one by one because they are kept as the ALTER
// wrote them and must match in any case.
bool singleUser(const TdsStandin::State &state, const std::string &database)
{
    return std::any_of(state.singleUser.begin(), state.singleUser.end(),
                       [&](const std::string &name) { return equalsNoCase(name, database); });
}

// Takes the target as killedSpid gives it, so 0 means a condition that came out false. That case
// and one's own session are settled before locking, as neither needs the shared state.
std::optional<FakeAnswer> kill(TdsStandin::State &state, int connection, int target)
{
    const int me = kFirstSpid + connection;
    if (target == 0)
        return FakeAnswer::ok(); // the condition is false: nothing runs
    if (target == me)
        return FakeAnswer::error(6104, "Cannot use KILL to kill your own process.");
    std::lock_guard lock(state.mutex);
    // Connections are keyed by session number minus 50: KILL 53 looks for connection 3. An unknown
    // one gives nullopt, which leaves the statement to the later answers.
    if (!state.currentDatabase.contains(target - kFirstSpid))
        return std::nullopt;
    state.endConnection(target - kFirstSpid, "killed by session " + std::to_string(me));
    return FakeAnswer::ok();
}

// Locks the mutex itself, so the caller must not hold it. Each statement form is tried in turn;
// nullopt means that no session stands in the way.
std::optional<FakeAnswer> needsDatabaseAlone(const TdsStandin::State &state, int connection, const std::string &sql)
{
    std::smatch m;
    std::lock_guard lock(state.mutex);
    if (std::regex_match(sql, m, kRestore)) {
        const std::string database = unbracketed(m[1]);
        // This session is checked before the others, so 3102 wins over 3101 when both it and
        // another session are in the database.
        if (isIn(state, connection, database))
            return errors({{3102, "RESTORE cannot process database '" + database +
                                      "' because it is in use by this session. It is recommended that the master "
                                      "database be used when performing this operation."},
                           {3013, "RESTORE DATABASE is terminating abnormally."}});
        if (!othersIn(state, connection, database).empty())
            return exclusiveAccessRefused();
        return std::nullopt;
    }
    if (std::regex_match(sql, m, kDrop)) {
        const std::string database = unbracketed(m[1]);
        if (isSystemDatabase(database))
            return std::nullopt; // refused as such
        // Unlike RESTORE, DROP gives the same error whether this session or another one is in the
        // database.
        if (isIn(state, connection, database) || !othersIn(state, connection, database).empty())
            return FakeAnswer::error(3702, "Cannot drop database \"" + database + "\" because it is currently in use.");
        return std::nullopt;
    }
    if (std::regex_match(sql, m, kAlter)) {
        const std::string database = unbracketed(m[1]);
        // Only another session blocks the ALTER. The one session inside a single-user database can
        // still set it back to MULTI_USER.
        if (singleUser(state, database) && !othersIn(state, connection, database).empty())
            return errors({{5064, "Changes to the state or options of database '" + database +
                                      "' cannot be made at this time. The database is in single-user mode, and a user "
                                      "is currently connected to it."},
                           {5069, "ALTER DATABASE statement failed."}});
    }
    return std::nullopt;
}

} // namespace

FakeAnswer exclusiveAccessRefused()
{
    return errors({{3101, "Exclusive access could not be obtained because the database is in use."},
                   {3013, "RESTORE DATABASE is terminating abnormally."}});
}

// For session 53, "if @@SPID <> 53 kill 53" gives 0 and does nothing, while a plain "kill 53"
// gives 53, which kill() then refuses as the session's own.
std::optional<int> killedSpid(const std::string &sql, int mySpid)
{
    std::smatch m;
    if (!std::regex_match(sql, m, kKill))
        return std::nullopt;
    // The condition has to be checked for a match first: an unmatched group is an empty string, on
    // which stoi throws.
    if (m[1].matched && std::stoi(m[1]) == mySpid)
        return 0;
    return std::stoi(m[2]);
}

std::optional<std::string> databaseEndingSessions(const std::string &sql)
{
    std::smatch m;
    // The rollback clause is searched for only in the text after the option word, so a database
    // name that contains those words cannot count as one.
    if (!std::regex_match(sql, m, kAlter) || !std::regex_search(m[3].first, m[3].second, kRollback))
        return std::nullopt;
    // Other options yield nullopt even with a rollback clause, so MULTI_USER WITH ROLLBACK
    // IMMEDIATE ends no session.
    if (!equalsNoCase(m[2].str(), "SINGLE_USER") && !equalsNoCase(m[2].str(), "READ_COMMITTED_SNAPSHOT"))
        return std::nullopt;
    return unbracketed(m[1]);
}

std::optional<std::string> restoredDatabase(const std::string &sql)
{
    std::smatch m;
    if (!std::regex_match(sql, m, kRestore))
        return std::nullopt;
    return unbracketed(m[1]);
}

// Caller holds the mutex, as sessionRuleBefore does for USE. A single-user database with no other
// session in it is open to this connection.
std::optional<FakeAnswer> refusedEntry(const TdsStandin::State &state, int connection, const std::string &database)
{
    if (!singleUser(state, database) || othersIn(state, connection, database).empty())
        return std::nullopt;
    return FakeAnswer::error(924, "Database '" + database + "' is already open and can only have one user at a time.")
        .withSeverity(14);
}

// KILL is tried first, then USE, then the statements that need the database alone. kill() and
// needsDatabaseAlone() lock the mutex themselves, so it is held here only inside the USE branch; a
// lock over the whole function would be taken twice.
std::optional<FakeAnswer> sessionRuleBefore(TdsStandin::State &state, int connection, const std::string &sql)
{
    if (const auto target = killedSpid(sql, kFirstSpid + connection))
        return kill(state, connection, *target);
    std::smatch m;
    if (std::regex_match(sql, m, kUse)) {
        std::lock_guard lock(state.mutex);
        return refusedEntry(state, connection, unbracketed(m[1]));
    }
    return needsDatabaseAlone(state, connection, sql);
}

// Must run only once the ALTER has succeeded, because it changes the state without checking again
// whether the statement was allowed.
void sessionRuleAfter(TdsStandin::State &state, int connection, const std::string &sql)
{
    std::smatch m;
    if (!std::regex_match(sql, m, kAlter))
        return;
    const std::string database = unbracketed(m[1]);
    const std::string option = m[2];
    std::lock_guard lock(state.mutex);
    // With alterEndsSessions off, the other sessions stay connected, but the mode below still
    // changes.
    if (state.alterEndsSessions && databaseEndingSessions(sql)) {
        // othersIn returns a separate list, so ending connections does not disturb the walk over
        // the map of current databases.
        for (int other : othersIn(state, connection, database))
            state.endConnection(other, "ended by ALTER DATABASE of session " + std::to_string(kFirstSpid + connection));
    }
    if (equalsNoCase(option, "SINGLE_USER"))
        state.singleUser.insert(database);
    // Removes each stored spelling: after SINGLE_USER on both Shop and SHOP, one MULTI_USER clears
    // the two.
    if (equalsNoCase(option, "MULTI_USER"))
        std::erase_if(state.singleUser, [&](const std::string &name) { return equalsNoCase(name, database); });
}

} // namespace zuna::standin
