// The answers of the test servers and the rule book that picks them.
#include "tests/support/fake_rules.h"

#include <algorithm>

namespace zuna::test {

// Builds canned server answers and picks one by statement text. A factory starts an answer, the
// rvalue-qualified modifiers refine it in a chain, and further results of the batch hang beneath
// the first. The rule book keeps finished answers under a mutex and hands out copies, so one rule
// can serve many statements.
FakeAnswer FakeAnswer::ok()
{
    return {};
}

FakeAnswer FakeAnswer::table(std::vector<std::string> columns, std::vector<DbRow> rows)
{
    std::vector<DbColumn> typed;
    typed.reserve(columns.size());
    for (std::string &name : columns)
        typed.push_back(DbColumn{std::move(name), DbColumnType::Text, false});
    // Passing DbColumn values selects the other overload, so this does not call itself.
    return table(std::move(typed), std::move(rows));
}

FakeAnswer FakeAnswer::table(std::vector<DbColumn> columns, std::vector<DbRow> rows)
{
    FakeAnswer answer;
    answer.kind = Kind::Rows;
    answer.rows = DbResultSet(std::move(columns), std::move(rows));
    return answer;
}

FakeAnswer FakeAnswer::error(long native, std::string message, std::string sqlState)
{
    FakeAnswer answer;
    answer.kind = Kind::Error;
    answer.errors.push_back(DbError{std::move(message), native, std::move(sqlState)});
    return answer;
}

FakeAnswer FakeAnswer::failWithoutError()
{
    FakeAnswer answer;
    answer.kind = Kind::NoErrorObject;
    return answer;
}

// Built on error, so the kind is Error and the caller sees a failed statement as well as the drop
// flag.
FakeAnswer FakeAnswer::connectionDropped()
{
    // FreeTDS reports the loss as its own message 20017; later statements fail with 08S01.
    FakeAnswer answer = error(20017, "Unexpected EOF from the server", "01000");
    answer.dropsConnection = true;
    return answer;
}

FakeAnswer FakeAnswer::fatal(long native, std::string message, std::string sqlState)
{
    FakeAnswer answer = error(native, std::move(message), std::move(sqlState));
    answer.severity = 20;
    answer.dropsConnection = true;
    return answer;
}

FakeAnswer FakeAnswer::withSeverity(int newSeverity, int newState) &&
{
    severity = newSeverity;
    state = newState;
    return std::move(*this);
}

FakeAnswer FakeAnswer::withInfo(long native, std::string text) &&
{
    infos.push_back(FakeMessage{native, 0, 1, std::move(text)});
    return std::move(*this);
}

FakeAnswer FakeAnswer::withRowCount(std::int64_t rows) &&
{
    rowCount = rows;
    return std::move(*this);
}

FakeAnswer FakeAnswer::withSqlTypes(std::vector<std::string> types) &&
{
    sqlTypes = std::move(types);
    return std::move(*this);
}

// Appends to the head answer and returns it, so a.then(b).then(c) keeps the order a, b, c. A named
// answer has to be moved in to be chained.
FakeAnswer FakeAnswer::then(FakeAnswer next) &&
{
    more.push_back(std::move(next));
    return std::move(*this);
}

FakeAnswer FakeAnswer::afterDelay(std::chrono::milliseconds wait) &&
{
    delay = wait;
    return std::move(*this);
}

FakeAnswer FakeAnswer::rollingBackTransaction() &&
{
    rollsBackTransaction = true;
    return std::move(*this);
}

// Walks the batch depth first, this answer at the front: a.then(b.then(c)).then(d) gives a, b, c,
// d. The pointers lead into this answer and hold only while it lives unchanged.
std::vector<const FakeAnswer *> FakeAnswer::parts() const
{
    std::vector<const FakeAnswer *> all{this};
    for (const FakeAnswer &next : more) {
        for (const FakeAnswer *part : next.parts())
            all.push_back(part);
    }
    return all;
}

bool FakeAnswer::failsAnyPart() const
{
    const auto all = parts();
    return std::any_of(all.begin(), all.end(), [](const FakeAnswer *part) {
        return part->kind == Kind::Error || part->kind == Kind::NoErrorObject;
    });
}

void FakeRuleBook::onExact(std::string sql, FakeAnswer answer, int times)
{
    std::lock_guard lock(m_mutex);
    m_rules.push_back(Rule{std::nullopt, std::move(sql), std::move(answer), times});
}

void FakeRuleBook::onRegex(const std::string &pattern, FakeAnswer answer, int times)
{
    // Compiled before the lock: a malformed pattern throws std::regex_error and leaves the rules
    // as they were.
    std::regex compiled(pattern, std::regex::ECMAScript);
    std::lock_guard lock(m_mutex);
    m_rules.push_back(Rule{std::move(compiled), {}, std::move(answer), times});
}

void FakeRuleBook::clear()
{
    std::lock_guard lock(m_mutex);
    m_rules.clear();
}

std::optional<FakeAnswer> FakeRuleBook::answerFor(const std::string &sql)
{
    std::lock_guard lock(m_mutex);
    // Newest first. With A added for good and then B with times 2 for the same text, three calls
    // give B, B, A.
    for (auto rule = m_rules.rbegin(); rule != m_rules.rend(); ++rule) {
        // A used-up rule stays in the list and is passed over, which lets an older match show
        // through again.
        if (rule->remaining == 0)
            continue;
        const bool matches = rule->pattern ? std::regex_search(sql, *rule->pattern) : sql == rule->exact;
        if (!matches)
            continue;
        if (rule->remaining > 0)
            --rule->remaining;
        return rule->answer;
    }
    return std::nullopt;
}

} // namespace zuna::test
