// The stand-in answering from the reinstall fixtures, as the in-process fake does.
#pragma once

#include "tests/support/database_fixtures.h"
#include "tools/tds-standin/fixture_volumes.h"
#include "tools/tds-standin/reinstall_lock_model.h"
#include "tools/tds-standin/tds_standin.h"

#include <memory>

namespace zuna::standin {

struct ServedFixture {
    std::shared_ptr<test::ServerFixture> fixture;    // the copy the statements change
    std::shared_ptr<ReinstallLockModel> lock;         // ##ZUNAREINSTALACE
    std::shared_ptr<FixtureVolumes> volumes;          // files, free space, deleted backups
};

// The fixture's databases exist on the stand-in, its product version is the server's, and
// its statements are answered from a copy of it, as ServerFixture::serve answers them for the
// in-process fake: one source of truth for both servers. The reinstall lock table is kept
// across the connections. The responder first, when given, is asked before them; other
// statements go to the rules.
ServedFixture serveFixture(TdsStandin &server, const test::ServerFixture &fixture, TdsStandin::Responder first = {});

} // namespace zuna::standin
