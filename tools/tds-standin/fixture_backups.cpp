// BACKUP, RESTORE and DROP DATABASE against the fixture's databases.
#include "tools/tds-standin/fixture_backups.h"

#include "foundation/text_util.h"
#include "tools/tds-standin/tds_builtin.h"

#include <algorithm>
#include <regex>

namespace zuna::standin {

namespace {

using test::FakeAnswer;

// Plays backup, restore and drop on the fixture in memory, without touching the disk paths named
// in the statements. answer matches a whole statement against the patterns below and returns
// nullopt for what it leaves to the server. A backup is a copy of the database's fixture, kept in
// m_files under the path from the statement; restore copies it back under the wanted name.
// m_logicalNames remembers, by lower-case database name, the logical file names after a restore.
// Each ZUNA_ macro adds exactly one capture group, and the code below counts on those group
// numbers.
#define ZUNA_NAME R"((\[(?:[^\]]|\]\])*\]|[^\s;\[]+))"
#define ZUNA_LITERAL R"(N?'((?:[^']|'')*)')"

const std::regex kBackup(R"(^\s*BACKUP\s+DATABASE\s+)" ZUNA_NAME R"(\s+TO\s+DISK\s*=\s*)" ZUNA_LITERAL R"([\s\S]*$)",
                         std::regex::icase);
// Groups are 1 name, 2 path and 3 everything after the path, which restore searches for REPLACE
// and MOVE.
const std::regex kRestore(R"(^\s*RESTORE\s+DATABASE\s+)" ZUNA_NAME R"(\s+FROM\s+DISK\s*=\s*)" ZUNA_LITERAL
                          R"(([\s\S]*)$)",
                          std::regex::icase);
const std::regex kFileList(R"(^\s*RESTORE\s+FILELISTONLY\s+FROM\s+DISK\s*=\s*)" ZUNA_LITERAL R"(\s*;?\s*$)",
                           std::regex::icase);
const std::regex kDrop(R"(^\s*DROP\s+DATABASE\s+)" ZUNA_NAME R"(\s*;?\s*$)", std::regex::icase);
const std::regex kMove(R"(MOVE\s+)" ZUNA_LITERAL R"(\s+TO\s+)" ZUNA_LITERAL, std::regex::icase);
const std::regex kReplace(R"(\bREPLACE\b)", std::regex::icase);
// Matches one particular query, free only in its spacing and letter case; a query with other
// columns or aliases is left to the server.
const std::regex kNamedFiles(R"(^\s*SELECT\s+DB_NAME\(database_id\)\s+AS\s+Nazev,\s*name\s+AS\s+Logicky,\s*physical_name\s+AS\s+)"
                             R"(Soubor\s+FROM\s+sys\.master_files\s*;?\s*$)",
                             std::regex::icase);

#undef ZUNA_NAME
#undef ZUNA_LITERAL

// Halves doubled quotes: it''s becomes it's. The search goes on behind the quote that was kept, so
// four in a row become two; from the same place they would shrink to one.
std::string unquoted(const std::string &literal)
{
    std::string text = literal;
    for (std::size_t at = text.find("''"); at != std::string::npos; at = text.find("''", at + 1))
        text.erase(at, 1);
    return text;
}

FakeAnswer terminated(long number, std::string text, const char *statement)
{
    FakeAnswer answer = FakeAnswer::error(number, std::move(text));
    answer.errors.push_back(DbError{std::string(statement) + " is terminating abnormally.", 3013, "42000"});
    return answer;
}

FakeAnswer fileList(const test::DatabaseFixture &database)
{
    std::vector<DbRow> rows;
    for (std::size_t i = 0; i < database.files.size(); ++i)
        rows.push_back(DbRow{database.name + (i ? "_log" : ""), database.files[i], i ? "L" : "D"});
    return FakeAnswer::table({"LogicalName", "PhysicalName", "Type"}, rows);
}

} // namespace

std::vector<std::string> FixtureBackups::logicalNames(const std::string &database) const
{
    const auto restored = m_logicalNames.find(toLower(database));
    if (restored != m_logicalNames.end())
        return restored->second;
    return {database, database + "_log"}; // as FILELISTONLY tells a backup of it
}

FakeAnswer FixtureBackups::namedFiles(const test::ServerFixture &fixture) const
{
    std::vector<DbRow> rows;
    for (const std::string &name : fixture.databaseOrder) {
        // May be null for a name that is listed but has no fixture; it then shows a single file,
        // name.mdf, as a database without files does.
        const test::DatabaseFixture *database = fixture.database(name);
        const std::vector<std::string> files =
            database && !database->files.empty() ? database->files : std::vector<std::string>{name + ".mdf"};
        const std::vector<std::string> logical = logicalNames(name);
        // A file beyond the known logical names is named by its index: the third file of X, with X
        // and X_log known, becomes X_2.
        for (std::size_t i = 0; i < files.size(); ++i)
            rows.push_back({name, i < logical.size() ? logical[i] : name + "_" + std::to_string(i), files[i]});
    }
    return FakeAnswer::table({"Nazev", "Logicky", "Soubor"}, rows);
}

std::optional<FakeAnswer> FixtureBackups::answer(test::ServerFixture &fixture,
                                                 const test::FakeSqlServer::Statement &statement)
{
    const std::string &sql = statement.sql;
    std::smatch m;
    if (std::regex_match(sql, m, kBackup)) {
        const std::string name = unbracketed(m[1]);
        const test::DatabaseFixture *database = fixture.database(name);
        if (!database)
            return terminated(911, "Database '" + name + "' does not exist. Make sure that the name is entered correctly.",
                              "BACKUP DATABASE");
        // A copy, so later changes to the database, even dropping it, leave the backup as it was;
        // a second backup to the same path replaces it.
        m_files[unquoted(m[2])] = *database;
        return FakeAnswer::ok().withInfo(3014, "BACKUP DATABASE successfully processed 1 pages in 0.001 seconds.");
    }
    if (std::regex_match(sql, m, kFileList)) {
        const auto backup = m_files.find(unquoted(m[1]));
        return backup == m_files.end() ? std::nullopt : std::optional(fileList(backup->second));
    }
    if (std::regex_match(sql, m, kRestore)) {
        const auto backup = m_files.find(unquoted(m[2]));
        if (backup == m_files.end())
            return std::nullopt;
        return restore(fixture, unbracketed(m[1]), backup->second, m[3]);
    }
    if (std::regex_match(sql, kNamedFiles))
        return namedFiles(fixture);
    if (std::regex_match(sql, m, kDrop)) {
        const std::string name = unbracketed(m[1]);
        // Without this a new database of the same name would inherit the logical names of the
        // dropped one.
        m_logicalNames.erase(toLower(name));
        std::erase_if(fixture.databases, [&](const test::DatabaseFixture &d) { return equalsNoCase(d.name, name); });
        std::erase_if(fixture.databaseOrder, [&](const std::string &known) { return equalsNoCase(known, name); });
        return std::nullopt; // the server's own answer: dropped, or 3701 when there is none
    }
    return std::nullopt;
}

std::optional<FakeAnswer> FixtureBackups::restore(test::ServerFixture &fixture, const std::string &name,
                                                  const test::DatabaseFixture &backup, const std::string &options)
{
    test::DatabaseFixture *existing = fixture.database(name);
    // A backup of A goes over an existing A freely; over an existing B it needs REPLACE, else the
    // answer is 3154. A name not yet in use needs no option.
    if (existing && !equalsNoCase(existing->name, backup.name) && !std::regex_search(options, kReplace))
        return terminated(3154, "The backup set holds a backup of a database other than the existing '" + name +
                                    "' database.",
                          "RESTORE DATABASE");
    test::DatabaseFixture restored = backup;
    restored.name = existing ? existing->name : name;
    std::vector<std::string> logical = logicalNames(backup.name); // the backup's files keep their names
    for (auto it = std::sregex_iterator(options.begin(), options.end(), kMove); it != std::sregex_iterator(); ++it) {
        // The suffix decides the slot: MOVE 'A_log' TO 'B.ldf' sets file 1, a logical name without
        // it file 0. The list is widened first, because a backup may hold fewer than two files.
        const bool log = unquoted((*it)[1]).ends_with("_log");
        if (restored.files.size() < 2)
            restored.files.resize(2);
        restored.files[log ? 1 : 0] = unquoted((*it)[2]);
        logical[log ? 1 : 0] = unquoted((*it)[1]);
    }
    m_logicalNames[toLower(restored.name)] = logical;
    if (existing) {
        *existing = std::move(restored);
    } else {
        // A new database has to be added in three places: the fixture, its order list and the
        // server. An existing one keeps its name and is only overwritten.
        fixture.databases.push_back(std::move(restored));
        fixture.databaseOrder.push_back(name);
        m_server.addDatabase(name);
    }
    return FakeAnswer::ok().withInfo(3014, "RESTORE DATABASE successfully processed 1 pages in 0.001 seconds.");
}

} // namespace zuna::standin
