// Building the reinstall record.
#include "reporting/rest_record.h"

#include "foundation/setup_state.h"
#include "foundation/text_util.h"
#include "foundation/trace_log.h"

#include <filesystem>
#include <fstream>

namespace zuna::reporting {

// Builds the JSON record of one reinstall and reads the log that goes with it. The result row and
// the error flag become a single object inside an array, and the log text can then be added to
// that same object before the record is turned into text. Missing or unreadable files come back as
// nullopt.
std::optional<std::string> recordLogFile(const SetupState &state)
{
    std::error_code ec;
    for (const std::string &file : {runLogPath(state), accumulatedLogPath(state)}) {
        if (std::filesystem::is_regular_file(file, ec))
            return file;
    }
    return std::nullopt;
}

bool licenceColumn(std::string_view name)
{
    return equalsNoCase(name, "CISLIC") || equalsNoCase(name, "CISLICD");
}

nlohmann::ordered_json reinstallRecord(const DbResultSet &row, bool error)
{
    nlohmann::ordered_json item = nlohmann::ordered_json::object();
    const auto &columns = row.columns();
    // The index runs over all columns, skipped ones included, because asString takes the column's
    // position in the row. A repeated column name keeps its first place but takes the later value.
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (!licenceColumn(columns[i].name))
            item[columns[i].name] = row.asString(static_cast<int>(i));
    }
    item["REINSTALACE_CHYBA"] = error ? "-1" : "0";
    nlohmann::ordered_json record = nlohmann::ordered_json::object();
    record["Reinstalace"] = nlohmann::ordered_json::array({item});
    return record;
}

void addInlineLog(nlohmann::ordered_json &record, std::string logText)
{
    record["Reinstalace"][0]["LOGREINSTALACE"] = std::move(logText);
}

std::string recordText(const nlohmann::ordered_json &record)
{
    return record.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::optional<std::string> readFileBytes(const std::string &file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes;
    char block[65536];
    // The last read usually fails for being short, yet gcount still tells how much arrived: 70000
    // bytes come as 65536 and then 4464. The next read delivers 0 and ends the loop.
    while (in.read(block, sizeof block) || in.gcount() > 0)
        bytes.append(block, static_cast<std::size_t>(in.gcount()));
    // Reaching the end of the file sets eofbit and failbit but not badbit, so only a real read
    // error discards the bytes.
    if (in.bad())
        return std::nullopt;
    return bytes;
}

std::optional<std::string> readLogText(const std::string &file)
{
    auto bytes = readFileBytes(file);
    if (!bytes)
        return std::nullopt;
    const std::size_t bom = bytes->size() - withoutUtf8Bom(*bytes).size();
    bytes->erase(0, bom);
    return bytes;
}

} // namespace zuna::reporting
