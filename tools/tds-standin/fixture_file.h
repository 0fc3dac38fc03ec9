// Logins, databases and rules of the stand-in from a JSON file, for runs outside the tests.
#pragma once

#include "tools/tds-standin/tds_standin.h"

#include <expected>
#include <string>

namespace zuna::standin {

// {"logins": [{"user": "sa", "password": "..."}], "databases": ["ERP"],
//  "rules": [{"exact" | "regex": "...", "times": 1, "answer": ANSWER}]}
// ANSWER: {"columns": [{"name": "a", "type": "int"}, "b"], "rows": [[1, "x"], [null, null]],
//          "error": {"number": 208, "message": "...", "severity": 16, "state": 1},
//          "info": [{"number": 0, "message": "..."}], "row_count": 3, "delay_ms": 100,
//          "drop": true, "rollback": true, "more": [ANSWER, ...]}
// The columns and rows are read as the reinstall fixtures' tables are (readFixtureTable).
// An error names the line of the file's JSON that is wrong, or the entry.
std::expected<void, std::string> loadFixtureFile(TdsStandin &server, const std::string &path);
// A small instance for a first look: two product databases and a version query.
void loadDemoFixture(TdsStandin &server);

} // namespace zuna::standin
