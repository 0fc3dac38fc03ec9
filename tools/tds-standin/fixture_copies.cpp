// Copies of fixture databases: backup, restore under a new name, drop.
#include "tools/tds-standin/fixture_copies.h"

#include "tools/tds-standin/tds_builtin.h"

#include <algorithm>
#include <regex>

namespace zuna::standin {

namespace {

using test::FakeAnswer;

// Each of the two patterns adds exactly one capture group, as their inner groups do not capture,
// so the group numbers below follow from counting the macros. In kBackup, 1 is the database, 2 the
// path and 3 the options. A captured literal lacks its outer quotes but still has its inner quotes
// doubled, so it needs unquoted before use as a path or key.
#define ZUNA_NAME R"((\[(?:[^\]]|\]\])*\]|[^\s;\[]+))"
#define ZUNA_LITERAL R"(N?'((?:[^']|'')*)')"

const std::regex kBackup(R"(^\s*BACKUP\s+DATABASE\s+)" ZUNA_NAME R"(\s+TO\s+DISK\s*=\s*)" ZUNA_LITERAL
                         R"(\s+WITH\s+([\s\S]*)$)",
                         std::regex::icase);
const std::regex kFileList(R"(^\s*RESTORE\s+FILELISTONLY\s+FROM\s+DISK\s*=\s*)" ZUNA_LITERAL R"(\s*;?\s*$)",
                           std::regex::icase);
const std::regex kRestore(R"(^\s*RESTORE\s+DATABASE\s+)" ZUNA_NAME R"(\s+FROM\s+DISK\s*=\s*)" ZUNA_LITERAL
                          R"(\s*WITH\s+([\s\S]*)$)",
                          std::regex::icase);
// Searched for repeatedly inside the options of a RESTORE; group 1 is the logical name and group 2
// the new path.
const std::regex kMove(R"(MOVE\s+)" ZUNA_LITERAL R"(\s+TO\s+)" ZUNA_LITERAL, std::regex::icase);
const std::regex kDrop(R"(^\s*DROP\s+DATABASE\s+)" ZUNA_NAME R"(\s*;?\s*$)", std::regex::icase);
const std::regex kDeleteFile(R"(^\s*EXEC(?:UTE)?\s+master\.dbo\.xp_delete_file\s+0\s*,\s*)" ZUNA_LITERAL R"(\s*;?\s*$)",
                             std::regex::icase);
const std::regex kMasterFiles(R"(FROM\s+sys\.master_files\s+f\s+CROSS\s+APPLY\s+sys\.dm_os_volume_stats)",
                              std::regex::icase);

std::string unquoted(const std::string &literal)
{
    return std::regex_replace(literal, std::regex("''"), "'");
}

// The logical name of a physical file: its name without folder and extension.
std::string logicalName(const std::string &physical)
{
    // Both separators count, and the dot is sought after the folder is cut off, so a dot in a
    // folder name does no harm: D:\Data.1\ERP_log.ldf gives ERP_log.
    const std::size_t slash = physical.find_last_of("\\/");
    std::string name = slash == std::string::npos ? physical : physical.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// The position decides the type: the first file is the data file (D) and every later one a log
// (L). All rows carry the same size.
FakeAnswer fileList(const test::DatabaseFixture &database, std::int64_t bytes)
{
    std::vector<DbRow> rows;
    for (std::size_t i = 0; i < database.files.size(); ++i)
        rows.push_back({logicalName(database.files[i]), database.files[i], i == 0 ? "D" : "L", std::to_string(bytes)});
    return FakeAnswer::table(std::vector<std::string>{"LogicalName", "PhysicalName", "Type", "Size"}, rows);
}

bool sameName(const std::string &a, const std::string &b)
{
    // The form of std::equal with both ends gives false for names of different length. The casts
    // are needed because tolower is undefined for negative char values.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return std::tolower(static_cast<unsigned char>(x)) ==
                                                  std::tolower(static_cast<unsigned char>(y)); });
}

} // namespace

// Tries the patterns one after another and changes both the fixture and the recorded backups as it
// goes. A nullopt leaves the statement to the caller, also when the pattern fits but the database
// or the backup file is unknown here.
std::optional<FakeAnswer> FixtureCopies::answer(test::ServerFixture &fixture, const std::string &sql)
{
    std::smatch m;
    if (std::regex_match(sql, m, kBackup)) {
        const test::DatabaseFixture *database = fixture.database(unbracketed(m[1]));
        if (!database || !std::regex_search(m[3].str(), std::regex("COPY_ONLY", std::regex::icase)))
            return std::nullopt;
        // The database is stored by value, as it is at this moment, and a second backup to the
        // same path replaces the first. Paths are compared exactly, including case.
        backups[unquoted(m[2])] = *database;
        return FakeAnswer::ok();
    }
    if (std::regex_match(sql, m, kFileList)) {
        const auto backup = backups.find(unquoted(m[1]));
        if (backup == backups.end())
            return std::nullopt;
        return fileList(backup->second, fileBytes);
    }
    if (std::regex_match(sql, m, kRestore)) {
        const auto backup = backups.find(unquoted(m[2]));
        if (backup == backups.end())
            return std::nullopt;
        const std::string name = unbracketed(m[1]);
        // Checked before anything is changed, so a refused RESTORE leaves the fixture as it was.
        if (fixture.database(name))
            return FakeAnswer::error(1801, "Database '" + name + "' already exists. Choose a different database name.");
        test::DatabaseFixture copy = backup->second;
        copy.name = name;
        // The copy's files come from the MOVE clauses alone, in the order they are written. The
        // first one therefore counts as the data file in later file lists.
        copy.files.clear();
        const std::string moves = m[3];
        for (auto it = std::sregex_iterator(moves.begin(), moves.end(), kMove); it != std::sregex_iterator(); ++it)
            copy.files.push_back(unquoted((*it)[2]));
        // Each file of the backup needs its own MOVE: a backup of two files restored with one MOVE
        // gives 1 against 2 and fails with 1834.
        if (copy.files.size() != backup->second.files.size())
            return FakeAnswer::error(1834, "The file cannot be overwritten. It is being used by database '" +
                                               backup->second.name + "'.");
        // The databases and their order must change together, because the sys.master_files answer
        // walks the order and looks each name up. The copy is moved from here, so the code below
        // uses the separate name.
        fixture.databases.push_back(std::move(copy));
        fixture.databaseOrder.push_back(name);
        // The callback may be unset, and calling an empty std::function would throw.
        if (databaseAdded)
            databaseAdded(name);
        return FakeAnswer::ok();
    }
    if (std::regex_match(sql, m, kDrop)) {
        const std::string name = unbracketed(m[1]);
        if (!fixture.database(name))
            return std::nullopt;
        // Both lists are compared without case, so DROP DATABASE erp also removes ERP from each of
        // them.
        std::erase_if(fixture.databases, [&](const test::DatabaseFixture &d) { return sameName(d.name, name); });
        std::erase_if(fixture.databaseOrder, [&](const std::string &d) { return sameName(d, name); });
        if (databaseDropped)
            databaseDropped(name);
        return FakeAnswer::ok();
    }
    if (std::regex_match(sql, m, kDeleteFile)) {
        // Erasing an unknown path does nothing and still answers ok. After a deletion, a RESTORE
        // from that path finds no backup and returns nullopt.
        backups.erase(unquoted(m[1]));
        return FakeAnswer::ok();
    }
    if (std::regex_search(sql, kMasterFiles)) {
        std::vector<DbRow> rows;
        for (const std::string &name : fixture.databaseOrder) {
            const test::DatabaseFixture *database = fixture.database(name);
            // A name without a database entry or without files still gets one row, with a made-up
            // file: ERP gives ERP.mdf.
            const std::vector<std::string> files =
                database && !database->files.empty() ? database->files : std::vector<std::string>{name + ".mdf"};
            for (std::size_t i = 0; i < files.size(); ++i)
                rows.push_back({name, i == 0 ? "0" : "1", std::to_string(fileBytes), files[i],
                                std::to_string(volumeFreeBytes)});
        }
        // The column names must stay in the order in which the rows above were filled.
        return FakeAnswer::table(std::vector<std::string>{"Nazev", "Typ", "Velikost", "Soubor", "Volne"}, rows);
    }
    return std::nullopt;
}

} // namespace zuna::standin
