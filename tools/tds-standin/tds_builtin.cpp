// The built-in answers, with SQL Server's numbers and texts for the errors.
#include "tools/tds-standin/tds_builtin.h"

#include "foundation/text_util.h"

#include <map>
#include <regex>

namespace zuna::standin {

namespace {

using test::FakeAnswer;

// Compiles each pattern once per thread, which needs no lock. The key is the pointer, not the
// text, so callers must pass string literals, whose addresses stay valid and keep their content.
const std::regex &pattern(const char *text)
{
    thread_local std::map<const char *, std::regex> compiled;
    auto found = compiled.find(text);
    if (found == compiled.end())
        found = compiled.emplace(text, std::regex(text, std::regex::ECMAScript | std::regex::icase)).first;
    return found->second;
}

// The pattern must cover the whole text, not just part of it. The groups point into sql and are
// valid only as long as its characters are.
bool matches(std::string_view sql, const char *text, std::cmatch *groups = nullptr)
{
    std::cmatch unused;
    return std::regex_match(sql.data(), sql.data() + sql.size(), groups ? *groups : unused, pattern(text));
}

FakeAnswer oneValue(std::string value, DbColumnType type, std::string sqlType)
{
    return FakeAnswer::table(std::vector<DbColumn>{DbColumn{"", type, false}}, {{std::move(value)}})
        .withSqlTypes({std::move(sqlType)});
}

} // namespace

std::string unbracketed(std::string name)
{
    // The size test also keeps front() and back() off an empty name.
    if (name.size() < 2 || name.front() != '[' || name.back() != ']')
        return name;
    std::string plain;
    // The loop stops before the closing bracket. In [a]]b] it takes a, takes the first inner
    // bracket and steps over its twin, then takes b.
    for (std::size_t i = 1; i + 1 < name.size(); ++i) {
        plain += name[i];
        if (name[i] == ']')
            ++i;
    }
    return plain;
}

bool isSystemDatabase(std::string_view name)
{
    return equalsNoCase(name, "master") || equalsNoCase(name, "tempdb") || equalsNoCase(name, "model") ||
           equalsNoCase(name, "msdb");
}

bool opensImplicitTransaction(std::string_view sql)
{
    // The batch is judged by its beginning alone, as the pattern accepts whatever follows. SELECT
    // @@SPID opens no transaction; SELECT 1 does.
    return !matches(sql, R"(\s*(SELECT\s+(@@\w+|DB_NAME\(\s*\))|SET\s|USE\s|PRINT\s|BEGIN\s+TRAN|COMMIT|ROLLBACK)[\s\S]*)");
}

// Changes nothing itself: the result tells the caller which database to switch to or drop and
// which transaction step to take. The patterns cover the whole batch, so a USE followed by another
// statement is not taken as a USE.
BuiltinResult answerBuiltin(std::string_view sql, const ServerSide &server, std::string_view currentDatabase,
                            const std::function<std::optional<std::string>(std::string_view)> &database)
{
    BuiltinResult result;
    std::cmatch groups;
    if (matches(sql, R"(\s*USE\s+(\[(?:[^\]]|\]\])*\]|[^\s;\[]+)\s*;?\s*)", &groups)) {
        const std::string name = unbracketed(groups[1].str());
        // The lookup returns the catalog's spelling, so the name reported can differ in case from
        // the one typed. The same nullopt marks a missing database and leads to error 911.
        result.databaseChanged = database(name);
        if (!result.databaseChanged)
            result.answer = FakeAnswer::error(911, "Database '" + name +
                                                       "' does not exist. Make sure that the name is entered correctly.");
        return result;
    }
    if (matches(sql, R"(\s*DROP\s+DATABASE\s+(\[(?:[^\]]|\]\])*\]|[^\s;\[]+)\s*;?\s*)", &groups)) {
        const std::string name = unbracketed(groups[1].str());
        result.databaseDropped = database(name);
        // Worked out before the reset below, because the choice between 3708 and 3701 depends on
        // whether the lookup found the database.
        const bool system = result.databaseDropped && isSystemDatabase(name);
        if (system)
            result.answer = FakeAnswer::error(3708, "Cannot drop the database '" + name + "' because it is a system database.");
        else if (!result.databaseDropped)
            result.answer = FakeAnswer::error(3701, "Cannot drop the database '" + name +
                                                        "', because it does not exist or you do not have permission.");
        // Without this the caller would see a drop reported next to the error.
        if (system)
            result.databaseDropped.reset();
        return result;
    }
    if (matches(sql, R"(\s*SELECT\s+@@TRANCOUNT\s*;?\s*)")) {
        result.answer = oneValue(std::to_string(server.tranCount), DbColumnType::Integer, "int");
        return result;
    }
    if (matches(sql, R"(\s*SELECT\s+@@SPID\s*;?\s*)")) {
        result.answer = oneValue(std::to_string(server.spid), DbColumnType::Integer, "smallint");
        return result;
    }
    // A live session's KILL is the session rules'; what reaches here is no live session.
    if (matches(sql, R"(\s*KILL\s+(\d+)\s*;?\s*)", &groups)) {
        const std::string spid = groups[1].str();
        // Numbers below 50 belong to the server's own sessions: KILL 12 gives 6107, KILL 60 gives
        // 6106.
        result.answer = std::stoi(spid) < 50 ? FakeAnswer::error(6107, "Only user processes can be killed.")
                                             : FakeAnswer::error(6106, "Process ID " + spid + " is not an active process ID.");
        return result;
    }
    if (matches(sql, R"(\s*SELECT\s+DB_NAME\(\s*\)\s*;?\s*)")) {
        result.answer = oneValue(std::string(currentDatabase), DbColumnType::Text, "nvarchar(128)");
        return result;
    }
    if (matches(sql, R"(\s*BEGIN\s+TRAN(SACTION)?\s*;?\s*)")) {
        // No count is checked here, so a BEGIN inside an open transaction is reported as a step
        // too.
        result.step = TransactionStep::Begin;
        return result;
    }
    if (matches(sql, R"(\s*COMMIT(\s+TRAN(SACTION)?)?\s*;?\s*)")) {
        // With no open transaction the step stays None, so the caller gets the error and nothing
        // to commit. ROLLBACK below follows the same pattern.
        if (server.tranCount == 0)
            result.answer = FakeAnswer::error(3902, "The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION.");
        else
            result.step = TransactionStep::Commit;
        return result;
    }
    if (matches(sql, R"(\s*ROLLBACK(\s+TRAN(SACTION)?)?\s*;?\s*)")) {
        if (server.tranCount == 0)
            result.answer =
                FakeAnswer::error(3903, "The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION.");
        else
            result.step = TransactionStep::Rollback;
        return result;
    }
    // Statements not recognised above get the default result: a default answer, no database change
    // and no transaction step.
    return result;
}

} // namespace zuna::standin
