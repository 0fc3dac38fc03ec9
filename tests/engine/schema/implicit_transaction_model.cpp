// The implicit-transaction model of one table and its copy table.
#include "tests/engine/schema/implicit_transaction_model.h"

#include "foundation/text_util.h"

#include <algorithm>

namespace zuna::engine::test {

using zuna::test::FakeAnswer;

namespace {

// The names between "( " and ")" of "insert into X ( a,b) ...".
std::vector<std::string> insertColumns(const std::string &sql)
{
    std::vector<std::string> names;
    // The search for the closing bracket starts at the opening one. Skipping two characters drops
    // the bracket and its space, so "insert into X ( a,b)" leaves "a,b".
    const std::size_t open = sql.find("( ");
    const std::size_t close = sql.find(')', open);
    std::string list = sql.substr(open + 2, close - open - 2);
    // The bound includes the list's size so that the last name is taken as well. For "a,b" the
    // first pass takes "a" and moves to 2, the second finds no comma, takes "b" and moves to 4,
    // which ends the loop. An empty list yields one empty name.
    for (std::size_t at = 0; at <= list.size();) {
        const std::size_t comma = std::min(list.find(',', at), list.size());
        names.push_back(list.substr(at, comma - at));
        at = comma + 1;
    }
    return names;
}

// The comparison is exact, including case and spaces.
bool listed(const std::vector<std::string> &names, const std::string &name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

FakeAnswer invalidObject(const std::string &name)
{
    return FakeAnswer::error(208, "Invalid object name '" + name + "'.", "42S02");
}

} // namespace

// The copy's name is built from m_name, not from the moved-from parameter, so m_name must stay
// declared before m_copyName in the class. The copy table does not exist at the start.
ImplicitTransactionModel::ImplicitTransactionModel(zuna::test::FakeSqlServer &server, int connection,
                                                   std::string table, std::string identityColumn,
                                                   std::string computedColumn, std::vector<int> identities,
                                                   std::vector<DbColumn> copyColumns)
    : m_connection(connection), m_name(std::move(table)), m_copyName("#R_" + m_name),
      m_identityColumn(std::move(identityColumn)), m_computedColumn(std::move(computedColumn)),
      m_copyColumns(std::move(copyColumns))
{
    m_now.table = std::move(identities);
    // The responder holds a pointer to this object, so the model must stay in place and alive for
    // as long as the server may call it.
    server.setResponder([this](const zuna::test::FakeSqlServer::Statement &statement) { return answer(statement); });
}

void ImplicitTransactionModel::deadlockAt(std::string prefix)
{
    // Several failures can wait at once. Each is used up by the first matching statement, and the
    // one added earliest wins when two prefixes match.
    m_failures.push_back(Failure{std::move(prefix), true});
}

void ImplicitTransactionModel::errorAt(std::string prefix)
{
    m_failures.push_back(Failure{std::move(prefix), false});
}

std::optional<std::vector<int>> ImplicitTransactionModel::table() const
{
    return m_now.table;
}

bool ImplicitTransactionModel::copyExists() const
{
    return m_now.copy.has_value();
}

bool ImplicitTransactionModel::transactionOpen() const
{
    return m_open;
}

std::string ImplicitTransactionModel::identityInsertOn() const
{
    return m_identityInsertOn;
}

std::optional<FakeAnswer> ImplicitTransactionModel::answer(const zuna::test::FakeSqlServer::Statement &statement)
{
    // An empty result means that the model gives no answer for this statement.
    if (statement.connection != m_connection)
        return std::nullopt;
    const std::string &sql = statement.sql;
    if (sql == "<BEGIN>") {
        m_implicit = true; // the transaction opens with the next statement that needs one
        return FakeAnswer::ok();
    }
    if (sql == "<COMMIT>" || sql == "<ROLLBACK>")
        return endTransaction(sql);
    // Handled before the transaction check, so switching IDENTITY_INSERT opens no transaction
    // here.
    if (startsWith(sql, "SET IDENTITY_INSERT "))
        return identityInsert(sql);
    if (sql == "SELECT @@TRANCOUNT") // no table: opens no transaction
        return FakeAnswer::table({""}, {{m_open ? "1" : "0"}});
    // The snapshot is taken before a failure is injected or the statement applied. A refused
    // statement therefore still opens a transaction, and a rollback restores the state from before
    // the first statement.
    if (m_implicit && !m_open) {
        m_open = true;
        m_atBegin = m_now;
    }
    // An injected failure skips apply, so the refused statement changes neither table.
    if (std::optional<FakeAnswer> failure = injectedFailure(sql))
        return failure;
    return apply(sql);
}

std::optional<FakeAnswer> ImplicitTransactionModel::injectedFailure(const std::string &sql)
{
    const auto failure = std::find_if(m_failures.begin(), m_failures.end(),
                                      [&](const Failure &f) { return startsWith(sql, f.prefix); });
    if (failure == m_failures.end())
        return std::nullopt;
    // The flag is copied first because erasing the entry invalidates the iterator.
    const bool deadlock = failure->deadlock;
    m_failures.erase(failure);
    if (!deadlock)
        return FakeAnswer::error(50000, "Statement refused by the test");
    // m_implicit stays set, so the next statement that touches a table opens a new transaction,
    // while SELECT @@TRANCOUNT answers 0 until then.
    serverRollback();
    return FakeAnswer::error(1205,
                             "Transaction (Process ID 57) was deadlocked on lock resources with another process and "
                             "has been chosen as the deadlock victim. Rerun the transaction.",
                             "40001");
}

void ImplicitTransactionModel::serverRollback()
{
    // Without an open transaction the snapshot is stale or still empty, and restoring it would
    // lose tables. The IDENTITY_INSERT setting belongs to the session and is left as it is.
    if (m_open)
        m_now = m_atBegin;
    m_open = false;
}

// A commit that fails is rolled back by the connection before autocommit is restored.
FakeAnswer ImplicitTransactionModel::endTransaction(const std::string &sql)
{
    const bool commit = sql == "<COMMIT>";
    // Failures are looked up for a commit only; a rollback always succeeds. If the injected
    // failure was a deadlock, the tables are already restored and the second rollback changes
    // nothing.
    std::optional<FakeAnswer> failure = commit ? injectedFailure(sql) : std::nullopt;
    if (!commit || failure)
        serverRollback();
    m_open = false;
    m_implicit = false;
    // Whatever kind of failure was asked for, a failed commit is answered as a lost connection.
    if (failure)
        return FakeAnswer::error(0, "Communication link failure", "08S01");
    return FakeAnswer::ok();
}

FakeAnswer ImplicitTransactionModel::identityInsert(const std::string &sql)
{
    const std::string rest = sql.substr(std::string("SET IDENTITY_INSERT ").size());
    const bool on = rest.ends_with(" ON");
    // Cutting at the last space splits "T ON" into the target "T" and the switch.
    const std::string target = rest.substr(0, rest.rfind(' '));
    // Checked here because answer() returns for this statement before it reaches its own check.
    if (std::optional<FakeAnswer> failure = injectedFailure(sql))
        return *failure;
    const bool exists = target == m_name ? m_now.table.has_value() : target == m_copyName && m_now.copy.has_value();
    if (!exists)
        return invalidObject(target);
    // A session can have IDENTITY_INSERT on for one table at a time. Repeating ON for the same
    // table is accepted, and OFF for another table leaves the current holder unchanged.
    if (on && !m_identityInsertOn.empty() && m_identityInsertOn != target)
        return FakeAnswer::error(8107, "IDENTITY_INSERT is already ON for table '" + m_identityInsertOn +
                                           "'. Cannot perform SET operation for table '" + target + "'.");
    if (on)
        m_identityInsertOn = target;
    else if (m_identityInsertOn == target)
        m_identityInsertOn.clear();
    return FakeAnswer::ok();
}

// Copies every row of source into the target. The checks run first, so a refused insert adds no
// rows.
FakeAnswer ImplicitTransactionModel::insert(const std::string &sql, const std::string &target,
                                            const std::optional<std::vector<int>> &source,
                                            std::optional<std::vector<int>> &into)
{
    if (!into)
        return invalidObject(target);
    if (!source)
        return invalidObject(target == m_name ? m_copyName : m_name);
    // Catches a column list that ends in a comma, such as "( a,b,)".
    if (sql.find(",)") != std::string::npos)
        return FakeAnswer::error(102, "Incorrect syntax near ')'.");
    const std::vector<std::string> columns = insertColumns(sql);
    if (listed(columns, m_computedColumn))
        return FakeAnswer::error(271, "The column \"" + m_computedColumn +
                                          "\" cannot be modified because it is either a computed column or is the "
                                          "result of a UNION operator.");
    if (!listed(columns, m_identityColumn)) {
        // The table numbers the rows itself.
        for (std::size_t n = 0; n < source->size(); ++n)
            into->push_back(static_cast<int>(into->size()) + 1);
        return FakeAnswer::ok();
    }
    if (m_identityInsertOn != target)
        return FakeAnswer::error(544, "Cannot insert explicit value for identity column in table '" + target +
                                          "' when IDENTITY_INSERT is set to OFF.");
    // With the identity column listed, the values are kept: 5 and 9 stay 5 and 9.
    into->insert(into->end(), source->begin(), source->end());
    return FakeAnswer::ok();
}

FakeAnswer ImplicitTransactionModel::apply(const std::string &sql)
{
    // Succeeds even when there is no copy, unlike the plain drop further down, which answers with
    // error 3701.
    if (startsWith(sql, "if object_id(N'tempdb.." + m_copyName + "') is not null drop table " + m_copyName)) {
        m_now.copy.reset();
        return FakeAnswer::ok();
    }
    if (startsWith(sql, "CREATE TABLE " + m_copyName + " (")) {
        if (m_now.copy)
            return FakeAnswer::error(2714, "There is already an object named '" + m_copyName + "' in the database.");
        // The table now exists without rows, which is different from nullopt, where it does not
        // exist.
        m_now.copy.emplace();
        return FakeAnswer::ok();
    }
    if (sql == "select * from " + m_copyName) {
        if (!m_now.copy)
            return invalidObject(m_copyName);
        // Returns the column descriptions and no rows, whatever the copy holds.
        return FakeAnswer::table(m_copyColumns, {});
    }
    if (startsWith(sql, "insert into " + m_copyName + " ("))
        return insert(sql, m_copyName, m_now.table, m_now.copy);
    // Source and target are swapped against the branch above: rows go back from the copy into the
    // table.
    if (startsWith(sql, "insert into " + m_name + " ("))
        return insert(sql, m_name, m_now.copy, m_now.table);
    if (sql == "drop table " + m_name || sql == "drop table " + m_copyName) {
        std::optional<std::vector<int>> &dropped = sql == "drop table " + m_name ? m_now.table : m_now.copy;
        if (!dropped)
            return FakeAnswer::error(3701, "Cannot drop the table, because it does not exist.");
        dropped.reset();
        return FakeAnswer::ok();
    }
    if (startsWith(sql, "CREATE TABLE " + m_name + " (")) {
        if (m_now.table)
            return FakeAnswer::error(2714, "There is already an object named '" + m_name + "' in the database.");
        m_now.table.emplace();
        return FakeAnswer::ok();
    }
    if (startsWith(sql, "SELECT CASE WHEN (SELECT COUNT_BIG(*) FROM " + m_copyName + ")")) {
        // When both tables are absent, the copy is the one reported.
        if (!m_now.copy || !m_now.table)
            return invalidObject(m_now.copy ? m_name : m_copyName);
        // Only the row counts are compared, so renumbered identities still answer 1.
        return FakeAnswer::table({""}, {{m_now.copy->size() == m_now.table->size() ? "1" : "0"}});
    }
    return FakeAnswer::ok(); // the constraint drops and their lists: nothing to drop here
}

} // namespace zuna::engine::test
