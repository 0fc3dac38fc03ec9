// Database files, volume space and backup-file deletion on the stand-in.
#include "tools/tds-standin/fixture_volumes.h"

#include <regex>

namespace zuna::standin {

namespace {

using test::FakeAnswer;

// Group 1 is the path between the quotes, with any inner quote still doubled.
const std::regex kDeleteFile(R"(^\s*EXEC(?:UTE)?\s+master\.dbo\.xp_delete_file\s+0\s*,\s*N?'((?:[^']|'')*)'\s*;?\s*$)",
                             std::regex::icase);
const std::regex kMasterFiles(R"(FROM\s+sys\.master_files\s+f\s+CROSS\s+APPLY\s+sys\.dm_os_volume_stats)",
                              std::regex::icase);

} // namespace

// Answers a deletion by recording the path, and the file query by listing the fixture's databases
// in their order. The fixture itself is not changed.
std::optional<FakeAnswer> FixtureVolumes::answer(const test::ServerFixture &fixture, const std::string &sql)
{
    std::smatch m;
    if (std::regex_match(sql, m, kDeleteFile)) {
        // Doubled quotes become single ones before the path is stored, and the set keeps a path
        // deleted twice once.
        deletedFiles.insert(std::regex_replace(m[1].str(), std::regex("''"), "'"));
        return FakeAnswer::ok();
    }
    if (!std::regex_search(sql, kMasterFiles))
        return std::nullopt;
    std::vector<DbRow> rows;
    for (const std::string &name : fixture.databaseOrder) {
        const test::DatabaseFixture *database = fixture.database(name);
        // A database without known files is listed with one file named after it, so it does not
        // vanish from the result.
        const std::vector<std::string> files =
            database && !database->files.empty() ? database->files : std::vector<std::string>{name + ".mdf"};
        // The first file gets type 0 and the others 1; sizes and free space are the same for all
        // rows.
        for (std::size_t i = 0; i < files.size(); ++i)
            rows.push_back({name, i == 0 ? "0" : "1", std::to_string(fileBytes), files[i], std::to_string(volumeFreeBytes)});
    }
    return FakeAnswer::table(std::vector<std::string>{"Nazev", "Typ", "Velikost", "Soubor", "Volne"}, rows);
}

} // namespace zuna::standin
