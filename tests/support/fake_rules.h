// The answers and rules of the test servers: the in-process fake and the TDS stand-in
// answer from the same rule book.
#pragma once

#include "foundation/db_connection.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace zuna::test {

// A message of the server with the fields it travels with on the wire.
struct FakeMessage {
    long native = 0;
    int severity = 16; // 10 and below: informational
    int state = 1;
    std::string text;
};

struct FakeAnswer {
    enum class Kind { Ok, Rows, Error, NoErrorObject };
    Kind kind = Kind::Ok;
    DbResultSet rows;
    std::vector<DbError> errors;

    // What only the wire shows (the in-process fake keeps to the meaning of each):
    int severity = 16;                   // of the errors
    int state = 1;                       // of the errors
    std::vector<FakeMessage> infos;      // informational messages, sent before the result
    std::optional<std::int64_t> rowCount; // rows affected, reported with the end of the result
    // SQL Server type of each column ("int", "decimal(18,4)", "nvarchar(max)", "int identity",
    // "int computed"); empty: derived from the column types of rows.
    std::vector<std::string> sqlTypes;
    std::vector<FakeAnswer> more;        // further results of the same batch, in order
    std::chrono::milliseconds delay{0};  // the server works this long first (a cancel ends it)
    bool dropsConnection = false;        // the server closes the connection instead of answering
    bool rollsBackTransaction = false;   // a server-side rollback, as for a deadlock victim

    static FakeAnswer ok();
    // Columns as names (text columns) and rows of nullable texts.
    static FakeAnswer table(std::vector<std::string> columns, std::vector<DbRow> rows);
    static FakeAnswer table(std::vector<DbColumn> columns, std::vector<DbRow> rows);
    static FakeAnswer error(long native, std::string message, std::string sqlState = "42000");
    static FakeAnswer failWithoutError();
    // The server closes the connection: the statement fails as the FreeTDS driver reports it.
    static FakeAnswer connectionDropped();
    // A fatal error (severity 20 and above): the server answers, then closes the session;
    // the driver flags the failure, and every later statement on the connection fails
    // with a communication link failure (08S01).
    static FakeAnswer fatal(long native, std::string message, std::string sqlState = "42000");

    FakeAnswer withSeverity(int severity, int state = 1) &&;
    FakeAnswer withInfo(long native, std::string text) &&;
    FakeAnswer withRowCount(std::int64_t rows) &&;
    FakeAnswer withSqlTypes(std::vector<std::string> types) &&;
    FakeAnswer then(FakeAnswer next) &&;
    FakeAnswer afterDelay(std::chrono::milliseconds wait) &&;
    FakeAnswer rollingBackTransaction() &&;

    // This answer and the further results, in order.
    std::vector<const FakeAnswer *> parts() const;
    bool failsAnyPart() const;
};

// Rules: the most recently added rule that matches wins. A regex matches when it is found
// anywhere in the statement (std::regex_search, ECMAScript). times < 0: answers every time;
// otherwise only that many times. Thread-safe.
class FakeRuleBook {
public:
    void onExact(std::string sql, FakeAnswer answer, int times = -1);
    void onRegex(const std::string &pattern, FakeAnswer answer, int times = -1);
    void clear();
    // The answer of the matching rule (used up by one when limited); nullopt when none matches.
    std::optional<FakeAnswer> answerFor(const std::string &sql);

private:
    struct Rule {
        std::optional<std::regex> pattern; // nullopt: exact text
        std::string exact;
        FakeAnswer answer;
        int remaining = -1;
    };

    std::mutex m_mutex;
    std::vector<Rule> m_rules;
};

} // namespace zuna::test
