// Copies of fixture databases on the stand-in: a COPY_ONLY backup records the database as it
// is, a RESTORE with MOVE from that file makes a database of a new name that answers as the
// original did, DROP DATABASE removes it; the files and volume space as sys.master_files tells.
#pragma once

#include "tests/support/database_fixtures.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace zuna::standin {

struct FixtureCopies {
    std::map<std::string, test::DatabaseFixture> backups; // by the backup file's path
    std::int64_t fileBytes = 8LL * 1024 * 1024;           // each database file's size
    std::int64_t volumeFreeBytes = 100LL * 1024 * 1024 * 1024;
    std::function<void(const std::string &)> databaseAdded, databaseDropped;

    // The answer to a copy statement (BACKUP … WITH COPY_ONLY, RESTORE FILELISTONLY or RESTORE
    // DATABASE from a recorded backup, DROP DATABASE of a fixture database, xp_delete_file,
    // the sys.master_files read); nullopt for any other statement.
    std::optional<test::FakeAnswer> answer(test::ServerFixture &fixture, const std::string &sql);
};

} // namespace zuna::standin
