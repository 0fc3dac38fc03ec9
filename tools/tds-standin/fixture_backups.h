// Backups of the fixture's databases as a server keeps them, for a trial on a copy: BACKUP
// DATABASE x TO DISK keeps a copy of x under the file's name, RESTORE DATABASE y FROM DISK of
// such a file creates y (its files where MOVE puts them) answering as x did, DROP DATABASE y
// removes it. A restored database keeps the backup's logical file names, as sys.master_files
// tells them.
#pragma once

#include "tests/support/database_fixtures.h"
#include "tools/tds-standin/tds_standin.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zuna::standin {

class FixtureBackups {
  public:
    // The server learns of databases made and dropped; it must outlive this.
    explicit FixtureBackups(TdsStandin &server) : m_server(server) {}

    // The answer to a BACKUP, a RESTORE or RESTORE FILELISTONLY of a file backed up here, or a
    // DROP DATABASE, or the files of every database with their logical names; nullopt for any
    // other statement (a RESTORE of another file is the fixture's).
    std::optional<test::FakeAnswer> answer(test::ServerFixture &fixture, const test::FakeSqlServer::Statement &statement);

  private:
    std::optional<test::FakeAnswer> restore(test::ServerFixture &fixture, const std::string &database,
                                            const test::DatabaseFixture &backup, const std::string &options);

    // Data file first, then the log: a restored database's, else the fixture's own names.
    std::vector<std::string> logicalNames(const std::string &database) const;
    test::FakeAnswer namedFiles(const test::ServerFixture &fixture) const;

    TdsStandin &m_server;
    std::map<std::string, test::DatabaseFixture> m_files; // file → the database as it was backed up
    std::map<std::string, std::vector<std::string>> m_logicalNames; // lower-case restored name → logical names
};

} // namespace zuna::standin
