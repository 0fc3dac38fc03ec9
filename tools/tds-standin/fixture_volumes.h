// The fixture databases' files as sys.master_files tells them, with the free space of their
// volume, and the deletion of backup files (xp_delete_file).
#pragma once

#include "tests/support/database_fixtures.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace zuna::standin {

struct FixtureVolumes {
    std::int64_t fileBytes = 8LL * 1024 * 1024;                // each database file's size
    std::int64_t volumeFreeBytes = 100LL * 1024 * 1024 * 1024; // of the one volume
    std::set<std::string> deletedFiles;                        // paths xp_delete_file was given

    // The answer to the sys.master_files read with sys.dm_os_volume_stats or to
    // master.dbo.xp_delete_file 0, N'path'; nullopt for any other statement.
    std::optional<test::FakeAnswer> answer(const test::ServerFixture &fixture, const std::string &sql);
};

} // namespace zuna::standin
