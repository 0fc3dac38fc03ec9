// Reading the reinstall fixtures and answering statements from them.
#include "tests/support/database_fixtures.h"

#include "tests/support/fixture_table_copy.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace zuna::test {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Table, column and database names are compared through this, which makes lookups ignore case. The
// unsigned char parameter matters because toupper is undefined for negative values, which bytes
// above 127 can be as plain char.
std::string upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// Turns a JSON value into the text form rows are kept in: null becomes SQL NULL, true becomes "1",
// and a number such as 12 becomes "12" through dump. Strings are taken by value because dump would
// leave their quotes on.
DbValue cell(const json &value)
{
    if (value.is_null())
        return std::nullopt;
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_boolean())
        return value.get<bool>() ? "1" : "0";
    return value.dump();
}

// The column type a SQL Server type reads back as.
DbColumnType columnTypeOf(const std::string &sqlType)
{
    const std::string type = upper(sqlType);
    for (const char *integer : {"INT", "BIGINT", "SMALLINT", "TINYINT"})
        if (type.starts_with(integer))
            return DbColumnType::Integer;
    if (type.starts_with("BIT"))
        return DbColumnType::Boolean;
    // This test has to come before the "(MAX)" one below, or varbinary(max) would be taken for
    // long text.
    if (type.starts_with("VARBINARY") || type.starts_with("BINARY") || type.starts_with("IMAGE"))
        return DbColumnType::Bytes;
    if (type.starts_with("FLOAT") || type.starts_with("REAL"))
        return DbColumnType::Float;
    if (type.starts_with("DATETIME") || type.starts_with("DATE"))
        return DbColumnType::DateTime;
    if (type.starts_with("NTEXT") || type.ends_with("(MAX)"))
        return DbColumnType::LongText;
    return DbColumnType::Text;
}

// Names a type for a column the fixture left untyped. Its caller passes Integer or Text for those,
// so Text ends in the default branch.
std::string sqlTypeOf(DbColumnType type)
{
    switch (type) {
    case DbColumnType::Integer:
        return "int";
    case DbColumnType::Boolean:
        return "bit";
    case DbColumnType::Bytes:
        return "varbinary(max)";
    default:
        return "nvarchar(4000)";
    }
}

} // namespace

// A column may be given as a bare name or as an object with a name and an optional type. A given
// type wins; otherwise the type is worked out from the rows.
FixtureTable readFixtureTable(const json &node)
{
    FixtureTable table;
    const json rows = node.value("rows", json::array());
    bool typed = false;
    std::vector<std::string> given;
    for (const json &column : node.at("columns")) {
        DbColumn described{column.is_string() ? column.get<std::string>() : column.value("name", std::string())};
        const std::size_t index = table.columns.size();
        given.push_back(column.is_object() ? column.value("type", std::string()) : std::string());
        // Nulls do not count against an integer column, so a column holding nothing but nulls
        // becomes Integer. A table without rows gives no evidence, and its untyped columns become
        // Text.
        const bool allIntegers = !rows.empty() && std::all_of(rows.begin(), rows.end(), [&](const json &row) {
            return row.at(index).is_null() || row.at(index).is_number_integer();
        });
        described.type = allIntegers ? DbColumnType::Integer : DbColumnType::Text;
        if (!given.back().empty()) {
            described.type = columnTypeOf(given.back());
            typed = true;
        }
        table.columns.push_back(described);
    }
    // sqlTypes is either empty or has one entry per column. One typed column is enough to fill it
    // for the whole table, so that readers can index it by column number.
    for (std::size_t i = 0; typed && i < given.size(); ++i)
        table.sqlTypes.push_back(given[i].empty() ? sqlTypeOf(table.columns[i].type) : given[i]);
    for (const json &row : rows) {
        DbRow values;
        for (const json &value : row)
            values.push_back(cell(value));
        table.rows.push_back(std::move(values));
    }
    return table;
}

namespace {

// Tables are stored under their upper-case name for lookup, and tableSpelling keeps the fixture's
// own spelling for answers that list table names. A missing compatibility level counts as 140.
DatabaseFixture readDatabase(const json &node)
{
    DatabaseFixture database;
    database.name = node.at("name").get<std::string>();
    database.compatibilityLevel = node.value("compatibilityLevel", 140);
    database.readCommittedSnapshot = node.value("readCommittedSnapshot", false);
    database.files = node.value("files", std::vector<std::string>{});
    for (const auto &[name, table] : node.at("tables").items()) {
        database.tables[upper(name)] = readFixtureTable(table);
        database.tableSpelling[upper(name)] = name;
    }
    return database;
}

// A missing file throws with its path, so that a wrong fixture folder is reported by name and not
// as a parse error.
json readJson(const fs::path &path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("missing fixture " + path.string());
    return json::parse(file);
}

// Expects the literal with its outer quotes, as the patterns capture it. Searching on from at + 1
// steps past the quote that was kept, so four quotes in a row inside the literal become two and
// not one.
std::string unquoteLiteral(const std::string &literal)
{
    std::string text = literal.substr(1, literal.size() - 2);
    for (std::size_t at = text.find("''"); at != std::string::npos; at = text.find("''", at + 1))
        text.erase(at, 1);
    return text;
}

// Takes the name without its outer brackets, which the patterns leave out of their groups, and
// halves doubled closing brackets: a]]b becomes a]b.
std::string unquoteIdentifier(const std::string &quoted)
{
    std::string text = quoted;
    for (std::size_t at = text.find("]]"); at != std::string::npos; at = text.find("]]", at + 1))
        text.erase(at, 1);
    return text;
}

std::string trimmed(const std::string &text)
{
    const auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return "";
    return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

// Cuts at every comma without regard to quotes, which suits column lists but not literals;
// inListValues handles those. An empty list yields one empty item.
std::vector<std::string> splitList(const std::string &list)
{
    std::vector<std::string> items;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = list.find(',', start);
        items.push_back(trimmed(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos)
            return items;
        start = comma + 1;
    }
}

// Returns -1 for an unknown name, which callers answering a select turn into an invalid column
// error.
int columnOf(const FixtureTable &table, const std::string &name)
{
    for (std::size_t i = 0; i < table.columns.size(); ++i)
        if (upper(table.columns[i].name) == upper(name))
            return static_cast<int>(i);
    return -1;
}

// Case is ignored and an underscore in the pattern is an ordinary character. For example, t09%
// matches T09VERZE, while a pattern without the trailing % needs the whole value.
bool likeMatches(const std::string &value, const std::string &pattern)
{
    // Only a trailing % is used by the statements the fixtures answer.
    if (!pattern.empty() && pattern.back() == '%')
        return upper(value).starts_with(upper(pattern.substr(0, pattern.size() - 1)));
    return upper(value) == upper(pattern);
}

// The ordering behind comparisons, order by and max. NULL sorts before every value, two NULLs are
// equal, and two texts that are both whole numbers compare as numbers, so 9 comes before 10. Other
// texts compare without regard to case.
bool lessThan(const DbValue &a, const DbValue &b)
{
    if (!a || !b)
        return !a && b;
    char *endA = nullptr;
    char *endB = nullptr;
    const double x = std::strtod(a->c_str(), &endA);
    const double y = std::strtod(b->c_str(), &endB);
    // strtod reads nothing from an empty text and leaves the end pointer on its terminator, so
    // without the empty checks an empty value would pass for the number 0.
    if (!a->empty() && !b->empty() && *endA == '\0' && *endB == '\0')
        return x < y;
    return upper(*a) < upper(*b);
}

FakeAnswer invalidColumn(const std::string &name)
{
    return FakeAnswer::error(207, "Invalid column name '" + name + "'.", "42S22");
}

// The values of an IN list of literals: 'a', 'b''c'.
std::vector<std::string> inListValues(const std::string &list)
{
    // A doubled quote is part of the literal, so 'b''c' is found as one value, and a comma inside
    // quotes does not split it.
    static const std::regex literal(R"('(?:[^']|'')*')");
    std::vector<std::string> values;
    for (auto it = std::sregex_iterator(list.begin(), list.end(), literal); it != std::sregex_iterator(); ++it)
        values.push_back(unquoteLiteral(it->str()));
    return values;
}

// Whether a value meets the where clause of simpleSelect's match: (=|<>|>|like) VALUE or in (...).
bool whereHolds(const std::string &cell, const std::smatch &m)
{
    // Group 6 is set for the in (...) form. Otherwise groups 4 and 5 hold the operator and its
    // value.
    if (m[6].matched) {
        const std::vector<std::string> values = inListValues(m[6]);
        return std::any_of(values.begin(), values.end(), [&](const std::string &value) { return upper(cell) == upper(value); });
    }
    // The value is either a quoted literal or a bare integer, and its first character tells which
    // one.
    const std::string value = m[5].str().front() == '\'' ? unquoteLiteral(m[5]) : m[5].str();
    if (upper(m[4]) == "LIKE")
        return likeMatches(cell, value);
    if (m[4] == ">")
        return lessThan(DbValue(value), DbValue(cell));
    // Equality means that neither side is less than the other, so 1 equals 01 and abc equals ABC.
    // The unequal case is the exact opposite.
    if (m[4] == "<>")
        return lessThan(DbValue(cell), DbValue(value)) || lessThan(DbValue(value), DbValue(cell));
    return !lessThan(DbValue(cell), DbValue(value)) && !lessThan(DbValue(value), DbValue(cell));
}

// select [cols|*] from TABLE [where COL (=|like) VALUE | where COL in ('a', ...)] [order by COL [desc], ...]
std::optional<FakeAnswer> simpleSelect(const DatabaseFixture *database, const std::string &sql)
{
    // Groups: 1 the select list, 2 the table, 3 the where column, 4 the operator, 5 its value, 6
    // the in list, 7 the order by list. The where and order by parts are optional, so callers test
    // matched before they use them.
    static const std::regex shape(
        R"(^\s*select\s+(\*|max\(\w+\)|[\w ,]+?)\s+from\s+([A-Za-z_]\w*)\s*(?:where\s+(\w+)\s*(?:(=|<>|>|like)\s*('(?:[^']|'')*'|-?\d+)|in\s*\(\s*((?:'(?:[^']|'')*'\s*,\s*)*'(?:[^']|'')*')\s*\))\s*)?(?:order\s+by\s+([\w ,]+?))?\s*$)",
        std::regex::icase);
    std::smatch m;
    // No value means that this reader does not know the statement, or that it has no database to
    // read from. That differs from an error answer, which is given for a known shape with a wrong
    // name.
    if (!std::regex_match(sql, m, shape) || !database)
        return std::nullopt;
    const FixtureTable *table = database->table(m[2]);
    if (!table)
        return FakeAnswer::error(208, "Invalid object name '" + m[2].str() + "'.", "42S02");

    // A copy, because the filter and the sort below must not change the fixture's own rows.
    std::vector<DbRow> rows = table->rows;
    if (m[3].matched) {
        const int column = columnOf(*table, m[3]);
        if (column < 0)
            return invalidColumn(m[3]);
        // A NULL cell fails every condition, <> included, as a comparison with NULL does in SQL.
        std::erase_if(rows, [&](const DbRow &row) { return !row[column] || !whereHolds(*row[column], m); });
    }
    if (m[7].matched) {
        // Each key is a column and whether it runs downwards. An item without a direction leaves
        // that word empty and so sorts upwards.
        std::vector<std::pair<int, bool>> keys;
        for (const std::string &item : splitList(m[7])) {
            std::istringstream words(item);
            std::string name, direction;
            words >> name >> direction;
            const int column = columnOf(*table, name);
            if (column < 0)
                return invalidColumn(name);
            keys.emplace_back(column, upper(direction) == "DESC");
        }
        // Rows equal in every key keep the fixture's order, so that the answer is the same on each
        // run.
        std::stable_sort(rows.begin(), rows.end(), [&](const DbRow &a, const DbRow &b) {
            // The first key in which the rows differ decides. With "a desc, b", the rows (1,5) and
            // (2,3) come out as (2,3), (1,5) without b being looked at.
            for (const auto &[column, descending] : keys) {
                if (lessThan(a[column], b[column]))
                    return !descending;
                if (lessThan(b[column], a[column]))
                    return descending;
            }
            return false;
        });
    }
    // The types of the picked columns, when the table names them.
    const auto typesOf = [&](const std::vector<int> &picked) {
        // Stays empty when the table has no SQL types; otherwise it follows the order of the
        // picked columns.
        std::vector<std::string> types;
        for (int column : picked)
            if (!table->sqlTypes.empty())
                types.push_back(table->sqlTypes[column]);
        return types;
    };
    if (m[1] == "*")
        return FakeAnswer::table(table->columns, rows).withSqlTypes(table->sqlTypes);
    // The list is "max(" plus a name plus ")", so four characters go from the front and five in
    // all: max(verze) has ten characters and leaves the five of verze.
    if (const std::string list = m[1]; upper(list).starts_with("MAX(")) {
        const int column = columnOf(*table, list.substr(4, list.size() - 5));
        if (column < 0)
            return invalidColumn(list);
        // Stays NULL when there are no rows or all their cells are NULL. The answer still has one
        // row then, as MAX gives in SQL.
        DbValue highest;
        for (const DbRow &row : rows)
            if (row[column] && (!highest || lessThan(highest, row[column])))
                highest = row[column];
        return FakeAnswer::table({table->columns[column]}, {DbRow{highest}}).withSqlTypes(typesOf({column}));
    }
    // Columns come out in the order of the select list, not of the table, and one unknown name
    // fails the whole statement.
    std::vector<DbColumn> columns;
    std::vector<int> picked;
    for (const std::string &name : splitList(m[1])) {
        const int column = columnOf(*table, name);
        if (column < 0)
            return invalidColumn(name);
        picked.push_back(column);
        columns.push_back(table->columns[column]);
    }
    std::vector<DbRow> projected;
    for (const DbRow &row : rows) {
        DbRow values;
        for (int column : picked)
            values.push_back(row[column]);
        projected.push_back(std::move(values));
    }
    return FakeAnswer::table(columns, projected).withSqlTypes(typesOf(picked));
}

// Fills up with blanks on the right; a text already at or over the width is left whole, not cut.
std::string padded(const std::string &text, std::size_t width)
{
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

// SPID is there twice, in the first and the twelfth column, so a reader going by name meets it two
// times. Both cells are padded to five characters, as 52 followed by three blanks.
FakeAnswer who2(const ServerFixture &server)
{
    std::vector<DbRow> rows;
    for (const SessionFixture &s : server.sessions)
        rows.push_back(DbRow{padded(std::to_string(s.spid), 5), s.status, s.login, padded(s.hostname, 12), "  .",
                             s.dbname, "AWAITING COMMAND", "0", "0", "12/17 22:00:00", s.program,
                             padded(std::to_string(s.spid), 5), "0"});
    return FakeAnswer::table({"SPID", "Status", "Login", "HostName", "BlkBy", "DBName", "Command", "CPUTime", "DiskIO",
                              "LastBatch", "ProgramName", "SPID", "REQUESTID"},
                             rows);
}

} // namespace

// Returns nullptr for an unknown table. The pointer leads into the stored map, so it must not be
// used after that table is dropped.
const FixtureTable *DatabaseFixture::table(const std::string &tableName) const
{
    const auto found = tables.find(upper(tableName));
    return found == tables.end() ? nullptr : &found->second;
}

DatabaseFixture *ServerFixture::database(const std::string &name)
{
    for (DatabaseFixture &database : databases)
        if (upper(database.name) == upper(name))
            return &database;
    return nullptr;
}

const DatabaseFixture *ServerFixture::database(const std::string &name) const
{
    // Shares one search between both overloads. The cast does no harm because the other overload
    // changes nothing, and the result is const again on return.
    return const_cast<ServerFixture *>(this)->database(name);
}

// Answers reading statements from the fixture's present state. The special shapes are tried first
// and the general select last; no value means that no shape fitted.
std::optional<FakeAnswer> ServerFixture::answer(const FakeSqlServer::Statement &statement) const
{
    const std::string &sql = statement.sql;
    std::smatch m;
    static const std::regex helpdb(R"(^\s*exec sp_helpdb\s*$)", std::regex::icase);
    // The name group lets a doubled closing bracket through, so a database called a]b, written
    // [a]]b], is captured as a]]b and then cleared up by unquoteIdentifier.
    static const std::regex objectId(R"(^select object_ID\('\[((?:[^\]]|\]\])+)\]\.\.(\w+)'\)$)", std::regex::icase);
    static const std::regex helpfile(R"(^exec \[((?:[^\]]|\]\])+)\]\.\.sp_helpfile$)", std::regex::icase);
    static const std::regex fileList(R"(^RESTORE FILELISTONLY FROM DISK = '(.*)'$)", std::regex::icase);
    static const std::regex snapshot(R"(^SELECT is_read_committed_snapshot_on FROM sys.databases WHERE name = ('(?:[^']|'')*')$)", std::regex::icase);
    static const std::regex level(R"(^select compatibility_level,\* from sys.databases  where name=('(?:[^']|'')*')$)", std::regex::icase);
    // The deployment's read of the install scripts, each with its row's id.
    static const std::regex installScripts(R"(^select REI_INSTALSCRIPT_ID,[^;]*\sfrom REI_INSTALSCRIPT$)", std::regex::icase);
    static const std::regex fileExists(R"(^EXEC master\.dbo\.xp_fileexist N'(?:[^']|'')*'$)", std::regex::icase);
    // This pattern, like probe and tableRows, describes just the start of its statement and must
    // therefore be used with regex_search; regex_match would ask it to cover the whole text.
    static const std::regex backup(R"(^EXEC IP99_BackupR N?('(?:[^']|'')*'),N?'(?:[^']|'')*',)", std::regex::icase);
    static const std::regex probe(R"(^select case when DB_ID\(('(?:[^']|'')*')\) is null)", std::regex::icase);
    // The rows of each table of a database (heap or clustered index), read from outside it.
    static const std::regex tableRows(
        R"(^SELECT t\.name AS Tabulka, SUM\(p\.rows\) AS Radky FROM \[((?:[^\]]|\]\])+)\]\.sys\.tables AS t INNER JOIN )",
        std::regex::icase);

    if (std::regex_match(sql, helpdb)) {
        std::vector<DbRow> rows;
        int id = 0;
        // Lists databaseOrder rather than the loaded databases, so a name without a fixture
        // appears too, with level 150. The ids count from 1 in that order.
        for (const std::string &name : databaseOrder) {
            const DatabaseFixture *database = this->database(name);
            rows.push_back(DbRow{name, "     8.00 MB", "sa", std::to_string(++id), "Dec 17 2026", "Status=ONLINE",
                                 std::to_string(database ? database->compatibilityLevel : 150)});
        }
        return FakeAnswer::table({"name", "db_size", "owner", "dbid", "created", "status", "compatibility_level"}, rows);
    }
    if (std::regex_match(sql, m, objectId)) {
        const DatabaseFixture *database = this->database(unquoteIdentifier(m[1]));
        const FixtureTable *table = database ? database->table(m[2]) : nullptr;
        // An unknown database and an unknown table both give a NULL id. A table that is found gets
        // the same fixed id whatever its name.
        if (!table)
            return FakeAnswer::table({DbColumn{"", DbColumnType::Integer}}, {DbRow{std::nullopt}});
        return FakeAnswer::table({DbColumn{"", DbColumnType::Integer}}, {DbRow{"1000"}});
    }
    if (std::regex_search(sql, m, probe)) {
        const DatabaseFixture *database = this->database(unquoteLiteral(m[1]));
        const bool listed = std::any_of(databaseOrder.begin(), databaseOrder.end(),
                                        [&](const std::string &name) { return upper(name) == upper(unquoteLiteral(m[1])); });
        // 0 means the name is not listed, 1 that it is listed, and 2 that it is listed and its
        // fixture also holds C0000 or T20KFH. A listed name without a fixture therefore gives 1.
        std::string answer = "0";
        if (listed)
            answer = database && (database->table("C0000") || database->table("T20KFH")) ? "2" : "1";
        return FakeAnswer::table({DbColumn{"", DbColumnType::Integer}}, {DbRow{answer}});
    }
    if (std::regex_search(sql, m, tableRows)) {
        const DatabaseFixture *database = this->database(unquoteIdentifier(m[1]));
        if (!database)
            return FakeAnswer::error(911, "Database '" + unquoteIdentifier(m[1]) + "' does not exist. Make sure that the name is entered correctly.", "08004");
        std::vector<DbRow> rows;
        for (const auto &[key, table] : database->tables) {
            // Temporary tables, whose names start with #, are kept among the others here but do
            // not belong in the database's table list.
            if (key.starts_with("#"))
                continue;
            // The key is the upper-case name, so the recorded spelling is preferred, and the key
            // itself serves for a table that has none.
            const auto spelled = database->tableSpelling.find(key);
            rows.push_back(DbRow{spelled == database->tableSpelling.end() ? key : spelled->second,
                                 std::to_string(table.rows.size())});
        }
        return FakeAnswer::table({DbColumn{"Tabulka"}, DbColumn{"Radky", DbColumnType::Integer}}, rows);
    }
    if (std::regex_match(sql, m, helpfile)) {
        const DatabaseFixture *database = this->database(unquoteIdentifier(m[1]));
        if (!database)
            return FakeAnswer::error(911, "Database '" + unquoteIdentifier(m[1]) + "' does not exist. Make sure that the name is entered correctly.", "08004");
        std::vector<DbRow> rows;
        int id = 0;
        // The first file is the data file in PRIMARY and the later ones are logs with a NULL file
        // group. Raising id after the push gives file ids 1, 2 and so on. File names carry
        // trailing blanks that the reader has to deal with.
        for (const std::string &file : database->files)
            rows.push_back(DbRow{database->name + (id ? "_log" : ""), std::to_string(id + 1), file + "        ",
                                 id ? std::nullopt : DbValue("PRIMARY"), "8192 KB", "Unlimited", "65536 KB",
                                 id ? "log only" : "data only"}), ++id;
        return FakeAnswer::table({"name", "fileid", "filename", "filegroup", "size", "maxsize", "growth", "usage"}, rows);
    }
    if (std::regex_match(sql, m, fileList)) {
        // The path in the statement is not looked at: every backup yields the same logical names,
        // each as a data file.
        std::vector<DbRow> rows;
        for (const std::string &name : backupFiles)
            rows.push_back(DbRow{name, "C:\\Program Files\\Microsoft SQL Server\\DATA\\" + name + ".mdf", "D"});
        return FakeAnswer::table({"LogicalName", "PhysicalName", "Type"}, rows);
    }
    if (std::regex_match(sql, m, snapshot)) {
        const DatabaseFixture *database = this->database(unquoteLiteral(m[1]));
        // An unknown database gives an empty result and not an error, as a where clause that
        // matches nothing would.
        if (!database)
            return FakeAnswer::table({DbColumn{"is_read_committed_snapshot_on", DbColumnType::Boolean}}, {});
        return FakeAnswer::table({DbColumn{"is_read_committed_snapshot_on", DbColumnType::Boolean}},
                                 {DbRow{database->readCommittedSnapshot ? "1" : "0"}});
    }
    if (std::regex_match(sql, m, level)) {
        const DatabaseFixture *database = this->database(unquoteLiteral(m[1]));
        if (!database)
            return FakeAnswer::table({DbColumn{"compatibility_level", DbColumnType::Integer}}, {});
        return FakeAnswer::table({DbColumn{"compatibility_level", DbColumnType::Integer}, DbColumn{"name"}},
                                 {DbRow{std::to_string(database->compatibilityLevel), database->name}});
    }
    if (std::regex_match(sql, installScripts)) {
        const DatabaseFixture *database = this->database(statement.database);
        const FixtureTable *scripts = database ? database->table("REI_INSTALSCRIPT") : nullptr;
        if (!scripts)
            return FakeAnswer::error(208, "Invalid object name 'REI_INSTALSCRIPT'.", "42S02");
        // The id column is put in front of the table's own columns, which follow in fixture order
        // whatever order the statement names. The ids are row positions counted from 1.
        std::vector<DbColumn> columns{DbColumn{"REI_INSTALSCRIPT_ID", DbColumnType::Integer}};
        columns.insert(columns.end(), scripts->columns.begin(), scripts->columns.end());
        std::vector<DbRow> rows;
        for (const DbRow &script : scripts->rows) {
            DbRow row{std::to_string(rows.size() + 1)};
            row.insert(row.end(), script.begin(), script.end());
            rows.push_back(std::move(row));
        }
        return FakeAnswer::table(columns, rows);
    }
    if (std::regex_match(sql, m, fileExists)) // the stand-in's server keeps no files
        return FakeAnswer::table({DbColumn{"File Exists", DbColumnType::Integer},
                                  DbColumn{"File is a Directory", DbColumnType::Integer},
                                  DbColumn{"Parent Directory Exists", DbColumnType::Integer}},
                                 {DbRow{"0", "0", "1"}});
    if (std::regex_search(sql, m, backup)) {
        // The install database's backup procedure: done when the database exists.
        if (this->database(unquoteLiteral(m[1])))
            return FakeAnswer::table({DbColumn{"NAVRAT", DbColumnType::Integer}, DbColumn{"TextovaChyba"}},
                                     {DbRow{"0", std::nullopt}});
        return FakeAnswer::table({DbColumn{"NAVRAT", DbColumnType::Integer}, DbColumn{"TextovaChyba"}},
                                 {DbRow{"1", "Database '" + unquoteLiteral(m[1]) + "' does not exist."}});
    }
    if (sql == "exec sp_who2")
        return who2(*this);
    // Derived from the connection number, so each connection has its own id that stays the same:
    // connection 2 is session 52.
    if (sql == "select @@SPID")
        return FakeAnswer::table({DbColumn{"", DbColumnType::Integer}}, {DbRow{std::to_string(50 + statement.connection)}});
    if (sql == "SELECT VERSION = SERVERPROPERTY ('productversion')")
        return FakeAnswer::table({"VERSION"}, {DbRow{productVersion}});
    // The last resort, read from the database the statement was sent to. It comes after the
    // special shapes so that they get the first chance at a statement.
    return simpleSelect(database(statement.database), sql);
}

// Carries out the statements that change the fixture and passes the rest to answer, so later reads
// see the changes made here.
std::optional<FakeAnswer> ServerFixture::apply(const FakeSqlServer::Statement &statement)
{
    static const std::regex level(R"(^exec sp_dbcmptlevel ('(?:[^']|'')*'),(\d+)$)", std::regex::icase);
    static const std::regex snapshotOn(R"(^ALTER DATABASE \[((?:[^\]]|\]\])+)\] SET READ_COMMITTED_SNAPSHOT ON )",
                                       std::regex::icase);
    // The version record of a kind: its row of T09VERZE replaced.
    static const std::regex versionRecord(R"(insert into t09verze\(verze, datum,poradi\)\s*values\(\s*(\d+)\s*,[^,]*,(\d+))",
                                          std::regex::icase);
    std::smatch m;
    // The table copy gets the first look at every statement; when it returns no value, the checks
    // below go on.
    if (DatabaseFixture *database = this->database(statement.database))
        if (std::optional<FakeAnswer> copied = applyTableCopy(*database, statement.sql))
            return copied;
    // A table the reinstall adds (its rows only: none) and one it drops by its quoted name.
    static const std::regex createTable(R"(^CREATE TABLE (\w+) \( \r\n)", std::regex::icase);
    static const std::regex dropQuoted(R"(^drop table \[(?:[^\]]|\]\])+\]\.\[((?:[^\]]|\]\])+)\]$)", std::regex::icase);
    if (DatabaseFixture *database = this->database(statement.database)) {
        // Creating a table that exists is not acknowledged here and falls through to the later
        // checks. A new table gets neither columns nor rows, so selecting one of its columns by
        // name gives an invalid column error.
        if (std::regex_search(statement.sql, m, createTable) && !database->table(m[1])) {
            database->tables[upper(m[1])] = FixtureTable{};
            database->tableSpelling[upper(m[1])] = m[1];
            return FakeAnswer::ok();
        }
        // The first bracketed name is matched but not used: the table is dropped from the
        // statement's own database. A table that is not there falls through to the later checks.
        if (std::regex_match(statement.sql, m, dropQuoted) && database->table(unquoteIdentifier(m[1]))) {
            database->tables.erase(upper(unquoteIdentifier(m[1])));
            return FakeAnswer::ok();
        }
    }
    // An unknown database changes nothing and is still answered with success, as in the snapshot
    // case below.
    if (std::regex_match(statement.sql, m, level)) {
        if (DatabaseFixture *database = this->database(unquoteLiteral(m[1])))
            database->compatibilityLevel = std::stoi(m[2]);
        return FakeAnswer::ok();
    }
    if (std::regex_search(statement.sql, m, snapshotOn)) {
        if (DatabaseFixture *database = this->database(unquoteIdentifier(m[1])))
            database->readCommittedSnapshot = true;
        return FakeAnswer::ok();
    }
    if (std::regex_search(statement.sql, m, versionRecord)) {
        DatabaseFixture *database = this->database(statement.database);
        if (!database || !database->table("T09VERZE"))
            return FakeAnswer::error(208, "Invalid object name 't09verze'.", "42S02");
        FixtureTable &versions = database->tables["T09VERZE"];
        const int kindColumn = columnOf(versions, "poradi");
        // Removing the kind's old row first keeps one row per kind after the insert, while rows of
        // other kinds stay. The kind is compared as exact text.
        std::erase_if(versions.rows, [&](const DbRow &row) { return row[kindColumn] == m[2].str(); });
        // Starts with every cell NULL and fills in the version and the kind, so the date given in
        // the statement is not kept.
        DbRow row(versions.columns.size());
        row[columnOf(versions, "verze")] = m[1].str();
        row[kindColumn] = m[2].str();
        versions.rows.push_back(std::move(row));
        return FakeAnswer::ok();
    }
    return answer(statement);
}

void ServerFixture::serve(FakeSqlServer &server) const
{
    // The server works on a shared copy that the responder keeps alive. Changes last from one
    // statement to the next, while the fixture this was called on stays as it was loaded.
    auto fixture = std::make_shared<ServerFixture>(*this);
    server.setResponder([fixture](const FakeSqlServer::Statement &statement) { return fixture->apply(statement); });
}

ServerFixture loadServerFixture()
{
    return loadServerFixture(ZUNA_SUPPORT_FIXTURE_DIR);
}

// Reads server.json for the server-wide lists and then one file per database. A required key that
// is missing throws, so a broken fixture fails at loading and not in a later statement.
ServerFixture loadServerFixture(const fs::path &folder)
{
    const json server = readJson(folder / "server.json");
    ServerFixture fixture;
    fixture.productVersion = server.at("productVersion").get<std::string>();
    fixture.databaseOrder = server.at("databases").get<std::vector<std::string>>();
    fixture.backupFiles = server.at("backupFiles").get<std::vector<std::string>>();
    for (const json &session : server.at("sessions"))
        fixture.sessions.push_back({session.at("spid").get<int>(), session.at("status").get<std::string>(),
                                    session.at("login").get<std::string>(), session.at("hostname").get<std::string>(),
                                    session.at("dbname").get<std::string>(), session.at("program").get<std::string>()});
    // These are the databases with contents. Names in databaseOrder come from server.json on their
    // own, so a database can be listed there without a file here.
    for (const char *file : {"zivuz_instalc.json", "zivuz_alfa.json", "zivuz_beta.json"})
        fixture.databases.push_back(readDatabase(readJson(folder / file)));
    return fixture;
}

} // namespace zuna::test
