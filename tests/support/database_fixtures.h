// The reinstall fixtures: a minimal install database, two product databases and the server
// around them, kept as data (fixtures/*.json) and answered as the server would answer.
#pragma once

#include "tests/support/fake_sql_server.h"

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zuna::test {

struct FixtureTable {
    std::vector<DbColumn> columns;
    std::vector<DbRow> rows;
    // The SQL Server type of each column ("int", "varbinary(max)"), when the file names one
    // for any column; empty: the wire derives them from the column types.
    std::vector<std::string> sqlTypes;
};

// A table as every fixture file writes it, the database fixtures and the stand-in's rule
// files alike: {"columns": [NAME | {"name": NAME, "type": SQL TYPE}], "rows": [[VALUE, ...]]},
// values null, numbers, strings or booleans. An untyped column is an integer column when all
// its values are whole numbers, else text. Throws on a malformed node.
FixtureTable readFixtureTable(const nlohmann::json &node);

struct DatabaseFixture {
    std::string name;
    int compatibilityLevel = 140;
    bool readCommittedSnapshot = false;
    std::vector<std::string> files; // physical files, data first
    std::map<std::string, FixtureTable> tables; // upper-case name
    std::map<std::string, std::string> tableSpelling; // upper-case name -> name as described

    const FixtureTable *table(const std::string &tableName) const;
};

struct SessionFixture {
    int spid = 0;
    std::string status, login, hostname, dbname, program;
};

struct ServerFixture {
    std::string productVersion;
    std::vector<std::string> databaseOrder; // sp_helpdb order; only some are described
    std::vector<std::string> backupFiles;   // logical names of the shipped backup
    std::vector<SessionFixture> sessions;
    std::vector<DatabaseFixture> databases;

    DatabaseFixture *database(const std::string &name);
    const DatabaseFixture *database(const std::string &name) const;

    // The answer a server holding these databases gives; nullopt for a statement the
    // fixtures do not describe. A session's number is 50 + its connection number.
    std::optional<FakeAnswer> answer(const FakeSqlServer::Statement &statement) const;
    // answer, after the statements that change the server's state here (the level, the
    // snapshot option) have changed it.
    std::optional<FakeAnswer> apply(const FakeSqlServer::Statement &statement);
    // Makes the fake server answer from the fixtures (a copy of them); other statements
    // go to its rules.
    void serve(FakeSqlServer &server) const;
};

// server.json and every database file of the fixture folder.
ServerFixture loadServerFixture();
// The same from another folder of that shape (the stand-in's --fixtures); throws when a file
// is missing or not valid JSON.
ServerFixture loadServerFixture(const std::filesystem::path &folder);

} // namespace zuna::test
