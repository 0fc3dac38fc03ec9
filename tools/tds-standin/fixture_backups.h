// Backups of the fixture's databases as a server keeps them, for a trial on a copy: BACKUP
// DATABASE x TO DISK keeps a copy of x under the file's name, RESTORE DATABASE y FROM DISK of
// such a file creates y (its files where MOVE puts them) answering as x did, DROP DATABASE y
// removes it.
#pragma once

#include "tests/support/database_fixtures.h"
#include "tools/tds-standin/tds_standin.h"

#include <map>
#include <optional>
#include <string>

namespace zuna::standin {

class FixtureBackups {
  public:
    // The server learns of databases made and dropped; it must outlive this.
    explicit FixtureBackups(TdsStandin &server) : m_server(server) {}

    // The answer to a BACKUP, a RESTORE or RESTORE FILELISTONLY of a file backed up here, or a
    // DROP DATABASE; nullopt for any other statement (a RESTORE of another file is the fixture's).
    std::optional<test::FakeAnswer> answer(test::ServerFixture &fixture, const test::FakeSqlServer::Statement &statement);

  private:
    std::optional<test::FakeAnswer> restore(test::ServerFixture &fixture, const std::string &database,
                                            const test::DatabaseFixture &backup, const std::string &options);

    TdsStandin &m_server;
    std::map<std::string, test::DatabaseFixture> m_files; // file → the database as it was backed up
};

} // namespace zuna::standin
