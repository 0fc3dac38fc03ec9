// The JSON fixture format of the stand-in executable.
#include "tools/tds-standin/fixture_file.h"

#include "tests/support/database_fixtures.h"

#include <fstream>
#include <nlohmann/json.hpp>

namespace zuna::standin {

namespace {

using nlohmann::json;
using test::FakeAnswer;

// Builds one answer from its JSON entry, in steps that each wrap the result of the one before. An
// error takes precedence over columns, and an entry with neither starts from a default answer.
// Messages, row count, delay and flags are then applied to whichever kind it is.
FakeAnswer answerOf(const json &entry)
{
    FakeAnswer answer;
    if (entry.contains("error")) {
        const json &error = entry["error"];
        // Missing fields get defaults, so an empty error object gives number 50000, severity 16
        // and state 1.
        answer = FakeAnswer::error(error.value("number", 50000L), error.value("message", std::string()))
                     .withSeverity(error.value("severity", 16), error.value("state", 1));
    } else if (entry.contains("columns")) {
        test::FixtureTable table = test::readFixtureTable(entry);
        answer = FakeAnswer::table(std::move(table.columns), std::move(table.rows)).withSqlTypes(std::move(table.sqlTypes));
    }
    for (const json &info : entry.value("info", json::array()))
        answer = std::move(answer).withInfo(info.value("number", 0L), info.value("message", std::string()));
    // Set just when the key is present, so that an explicit 0 differs from no row count at all.
    if (entry.contains("row_count"))
        answer = std::move(answer).withRowCount(entry["row_count"].get<std::int64_t>());
    answer.delay = std::chrono::milliseconds(entry.value("delay_ms", 0));
    answer.dropsConnection = entry.value("drop", false);
    answer.rollsBackTransaction = entry.value("rollback", false);
    // Each further answer is built by the same function, so it may have its own error, delay or
    // nested "more".
    for (const json &next : entry.value("more", json::array()))
        answer = std::move(answer).then(answerOf(next));
    return answer;
}

} // namespace

// Entries take effect in the server as they are read. If a later one fails, the earlier logins,
// databases and rules remain there, and the caller gets the error text.
std::expected<void, std::string> loadFixtureFile(TdsStandin &server, const std::string &path)
{
    std::ifstream file(path);
    if (!file)
        return std::unexpected(path + ": cannot be read");
    // Broken JSON, a missing required key and a value of the wrong type all throw, and the handler
    // below turns them into the returned message.
    try {
        const json fixture = json::parse(file);
        for (const json &login : fixture.value("logins", json::array()))
            server.addLogin(login.at("user").get<std::string>(), login.at("password").get<std::string>());
        for (const json &database : fixture.value("databases", json::array()))
            server.addDatabase(database.get<std::string>());
        for (const json &rule : fixture.value("rules", json::array())) {
            const FakeAnswer answer = answerOf(rule.value("answer", json::object()));
            const int times = rule.value("times", -1);
            // A rule with both keys is taken as a regex. With neither, at("exact") throws and the
            // load fails.
            if (rule.contains("regex"))
                server.rules().onRegex(rule["regex"].get<std::string>(), answer, times);
            else
                server.rules().onExact(rule.at("exact").get<std::string>(), answer, times);
        }
    } catch (const std::exception &e) {
        return std::unexpected(path + ": " + e.what());
    }
    return {};
}

void loadDemoFixture(TdsStandin &server)
{
    server.addDatabase("ZUNA_DEMO");
    server.addDatabase("ZUNA_TEST");
    // The pattern needs the start of the text or white space before SELECT. The answer is one row
    // with one unnamed column.
    server.rules().onRegex("(?:^|\\s)SELECT\\s+@@VERSION",
                           FakeAnswer::table(std::vector<std::string>{""},
                                             {{"Microsoft SQL Server 2019 (RTM) - 15.0.2000.5 (TDS stand-in)"}}));
}

} // namespace zuna::standin
