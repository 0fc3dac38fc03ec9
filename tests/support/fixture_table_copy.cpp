// A table rebuild on the tables of a fixture database.
#include "tests/support/fixture_table_copy.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <regex>
#include <sstream>

namespace zuna::test {

namespace {

// Matches the SQL text of a table rebuild against fixed patterns and carries it out on the
// fixture's tables map. applyTableCopy tries the patterns in turn and acts when the tables
// concerned are known; otherwise it gives nullopt and changes nothing. The map is the sole state,
// with upper-case names as keys, so a statement sees the effects of those before it. Order
// matters: a table can be created only while its counterpart, the original or its "#R_" copy,
// exists, so the copy must be made and filled before the original is dropped.
std::string upper(std::string text)
{
    // The lambda takes unsigned char because toupper is undefined for negative char values, which
    // bytes above 127 can be.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

std::string trimmed(const std::string &text)
{
    const auto begin = text.find_first_not_of(" \t\r\n");
    // Text of blanks only has no first character to cut from; substr with npos would throw.
    if (begin == std::string::npos)
        return {};
    return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

// Splits at the commas outside parentheses and string literals.
std::vector<std::string> topLevelItems(const std::string &list)
{
    // Starts with one item, so items.back() is valid from the first character and an empty list
    // gives one empty item.
    std::vector<std::string> items(1);
    int depth = 0;
    bool quoted = false;
    for (const char c : list) {
        // A doubled quote inside a literal toggles twice and leaves the state as it was.
        // Parentheses inside literals are not counted, so "Id, Isnull(Name,('a,b'))" gives the two
        // items "Id" and "Isnull(Name,('a,b'))".
        if (c == '\'')
            quoted = !quoted;
        else if (!quoted && c == '(')
            ++depth;
        else if (!quoted && c == ')')
            --depth;
        if (c == ',' && depth == 0 && !quoted) {
            items.emplace_back();
            continue;
        }
        items.back() += c;
    }
    for (std::string &item : items)
        item = trimmed(item);
    return items;
}

bool isRowversion(const FixtureTable &table, std::size_t column)
{
    // A fixture table may list fewer SQL types than columns; a column without one counts as an
    // ordinary column.
    if (column >= table.sqlTypes.size())
        return false;
    const std::string type = upper(table.sqlTypes[column]);
    return type == "TIMESTAMP" || type == "ROWVERSION";
}

// Compares names without regard to case and gives -1 for an unknown name, which callers must test
// before they use it as an index.
int columnIndex(const FixtureTable &table, const std::string &name)
{
    for (std::size_t i = 0; i < table.columns.size(); ++i)
        if (upper(table.columns[i].name) == upper(name))
            return static_cast<int>(i);
    return -1;
}

// The database's last rowversion value (@@DBTS) and the next one.
std::string nextRowversion(const DatabaseFixture &database)
{
    // The last value is derived from the rows present in all tables, not kept in a counter, so a
    // row must be stored in its table before the next value is asked for. With 0x00000000000007D1
    // as the highest, the result is 0x00000000000007D2; with no rowversion at all it is
    // 0x0000000000000001.
    std::uint64_t last = 0;
    for (const auto &[name, table] : database.tables)
        for (std::size_t c = 0; c < table.columns.size(); ++c)
            if (isRowversion(table, c))
                for (const DbRow &row : table.rows)
                    if (row[c])
                        last = std::max<std::uint64_t>(last, std::stoull(*row[c], nullptr, 16));
    char text[24];
    std::snprintf(text, sizeof text, "0x%016llX", static_cast<unsigned long long>(last + 1));
    return text;
}

// "name type ..." or "name as expression" of CREATE TABLE, one per column.
FixtureTable createdTable(const std::string &definitions)
{
    // A comma separates columns only when a line break follows, so the one in "Price
    // decimal(10,2)" does not split its definition.
    static const std::regex separator(R"(\s*,\r\n)");
    FixtureTable table;
    for (auto it = std::sregex_token_iterator(definitions.begin(), definitions.end(), separator, -1);
         it != std::sregex_token_iterator(); ++it) {
        std::istringstream words(trimmed(*it));
        std::string name, type;
        // Only the first two words count; identity, null and default clauses are ignored. "Id int
        // identity(1,1)" becomes an integer column, while "Total as A+B" has the type word AS and
        // falls through to nvarchar(4000).
        words >> name >> type;
        type = upper(type);
        const bool integer = type == "INT" || type == "BIGINT" || type == "SMALLINT" || type == "TINYINT";
        table.columns.push_back(DbColumn{name, integer ? DbColumnType::Integer : DbColumnType::Text});
        table.sqlTypes.push_back(type == "TIMESTAMP" || type == "ROWVERSION" ? "timestamp"
                                 : integer                                     ? "int"
                                                                               : "nvarchar(4000)");
    }
    return table;
}

// The value of one select item for a source row: a column, or Isnull(column,default).
DbValue selected(const FixtureTable &source, const DbRow &row, const std::string &item)
{
    static const std::regex isnull(R"(^Isnull\((\w+),(.*)\)$)", std::regex::icase);
    std::smatch m;
    const bool replaced = std::regex_match(item, m, isnull);
    const int column = columnIndex(source, replaced ? m[1].str() : item);
    // A column the source does not have reads as NULL instead of failing, so Isnull on it gives
    // its default.
    const DbValue value = column < 0 ? DbValue() : row[static_cast<std::size_t>(column)];
    if (value || !replaced)
        return value;
    std::string fallback = m[2].str();
    // Defaults may come wrapped in several pairs of parentheses: "((0))" becomes 0, and "('x')"
    // becomes 'x', whose quotes the next step removes.
    while (fallback.size() >= 2 && fallback.front() == '(' && fallback.back() == ')')
        fallback = fallback.substr(1, fallback.size() - 2);
    if (fallback.size() >= 2 && fallback.front() == '\'')
        fallback = fallback.substr(1, fallback.size() - 2);
    return fallback;
}

// Runs in three stages: check the column lists, build the new rows, then append them. A refused
// insert therefore leaves the target untouched. The caller has already checked that both tables
// are known, which is why source is used without a null test.
FakeAnswer insertRows(DatabaseFixture &database, const std::string &targetName, const std::string &columnList,
                      const std::string &selectList, const std::string &sourceName)
{
    const FixtureTable *source = database.table(sourceName);
    FixtureTable &target = database.tables[upper(targetName)];
    const std::vector<std::string> names = topLevelItems(columnList);
    const std::vector<std::string> items = topLevelItems(selectList);
    std::vector<int> targets;
    for (const std::string &name : names) {
        const int column = columnIndex(target, name);
        if (column < 0)
            return FakeAnswer::error(207, "Invalid column name '" + name + "'.", "42S22");
        if (isRowversion(target, static_cast<std::size_t>(column)))
            return FakeAnswer::error(273,
                                     "Cannot insert an explicit value into a timestamp column. Use INSERT with a "
                                     "column list to exclude the timestamp column, or insert a DEFAULT into the "
                                     "timestamp column.");
        targets.push_back(column);
    }
    // The loop below indexes items by the position in targets, so the two lists must have the same
    // length.
    if (items.size() != targets.size())
        return FakeAnswer::error(121, "The select list for the INSERT statement contains more items than the insert list.");
    // The rows are collected apart first: if source and target are the same table, appending while
    // reading would invalidate the loop over its rows. Target columns not in the list stay NULL.
    std::vector<DbRow> added;
    for (const DbRow &row : source->rows) {
        DbRow values(target.columns.size());
        for (std::size_t i = 0; i < targets.size(); ++i)
            values[static_cast<std::size_t>(targets[i])] = selected(*source, row, items[i]);
        added.push_back(std::move(values));
    }
    // Number and append one row at a time. nextRowversion looks at stored rows, so numbering the
    // whole batch before appending would give its rows the same value.
    for (DbRow &row : added) {
        for (std::size_t c = 0; c < target.columns.size(); ++c)
            if (isRowversion(target, c))
                row[c] = nextRowversion(database);
        target.rows.push_back(row);
    }
    return FakeAnswer::ok();
}

bool known(const DatabaseFixture &database, const std::string &name)
{
    return database.table(name) != nullptr;
}

} // namespace

std::optional<FakeAnswer> applyTableCopy(DatabaseFixture &database, const std::string &sql)
{
    static const std::regex dropLeftCopy(R"(^if object_id\(N?'tempdb\.\.(#R_\w+)'\) is not null drop table #R_\w+$)",
                                         std::regex::icase);
    // The layout must match to the blank and line break, as in "CREATE TABLE #R_X ( \r\n...\r\n...
    // )"; group 2 is the column list that createdTable splits.
    static const std::regex create(R"(^CREATE TABLE (#?\w+) \( \r\n([\s\S]*) \)$)", std::regex::icase);
    static const std::regex selectCopy(R"(^select \* from (#R_\w+)$)", std::regex::icase);
    static const std::regex identityInsert(R"(^SET IDENTITY_INSERT (#?\w+) (?:ON|OFF)$)", std::regex::icase);
    // The column list ends at the first closing parenthesis, while the select list may hold
    // parentheses of its own and runs up to the last " from ".
    static const std::regex insert(R"(^insert into (#?\w+) \( ([^)]*)\) \r\n select ([\s\S]*) from (#?\w+)$)",
                                   std::regex::icase);
    static const std::regex counts(
        R"(^SELECT CASE WHEN \(SELECT COUNT_BIG\(\*\) FROM (#?\w+)\)=\(SELECT COUNT_BIG\(\*\) FROM (#?\w+)\) THEN 1 ELSE 0 END$)",
        std::regex::icase);
    static const std::regex drop(R"(^drop table (#?\w+)$)", std::regex::icase);
    std::smatch m;
    // Only the fixture's own tables: other statements are left to the rules.
    if (std::regex_match(sql, m, dropLeftCopy) && known(database, m[1].str().substr(3))) {
        // Erasing a name that is not in the map does nothing, so the statement succeeds whether or
        // not a copy was left, as its "is not null" condition demands.
        database.tables.erase(upper(m[1]));
        return FakeAnswer::ok();
    }
    // The copy of a fixture table, or a fixture table whose copy holds its rows.
    const auto rebuilt = [&](const std::string &name) {
        return name.starts_with("#R_") ? known(database, name.substr(3)) : known(database, "#R_" + name);
    };
    if (std::regex_match(sql, m, create) && rebuilt(m[1])) {
        if (known(database, m[1]))
            return FakeAnswer::error(2714, "There is already an object named '" + m[1].str() + "' in the database.");
        // The new table starts without rows; a later insert fills it.
        database.tables[upper(m[1])] = createdTable(m[2]);
        return FakeAnswer::ok();
    }
    if (std::regex_match(sql, m, selectCopy) && known(database, m[1])) {
        const FixtureTable *copy = database.table(m[1]);
        return FakeAnswer::table(copy->columns, copy->rows).withSqlTypes(copy->sqlTypes);
    }
    // Accepted without effect: insertRows takes given identity values either way.
    if (std::regex_match(sql, m, identityInsert) && known(database, m[1]))
        return FakeAnswer::ok();
    if (std::regex_match(sql, m, insert) && known(database, m[1]) && known(database, m[4]))
        return insertRows(database, m[1], m[2], m[3], m[4]);
    // Answers one row with one unnamed column: 3 rows against 3 give "1", 3 against 2 give "0".
    // Only the counts are compared, not the contents.
    if (std::regex_match(sql, m, counts) && known(database, m[1]) && known(database, m[2])) {
        const bool same = database.table(m[1])->rows.size() == database.table(m[2])->rows.size();
        return FakeAnswer::table({DbColumn{"", DbColumnType::Integer}}, {DbRow{same ? "1" : "0"}});
    }
    // Dropping the original takes its rows with it; from then on the copy holds the data and is
    // what lets CREATE TABLE accept the original name again.
    if (std::regex_match(sql, m, drop) && known(database, m[1])) {
        database.tables.erase(upper(m[1]));
        return FakeAnswer::ok();
    }
    return std::nullopt;
}

} // namespace zuna::test
