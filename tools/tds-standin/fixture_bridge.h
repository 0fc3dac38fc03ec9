// The stand-in answering from the reinstall fixtures, as the in-process fake does.
#pragma once

#include "tests/support/database_fixtures.h"
#include "tools/tds-standin/tds_standin.h"

#include <memory>

namespace zuna::standin {

// The fixture's databases exist on the stand-in, its product version is the server's, and
// its statements are answered from a copy of it (returned: the state the statements change),
// the responder asked first; other statements go to the rules. The answers are those of
// ServerFixture::serve for the in-process fake: one source of truth for both servers.
std::shared_ptr<test::ServerFixture> serveFixture(TdsStandin &server, const test::ServerFixture &fixture,
                                                  TdsStandin::Responder first = {});

} // namespace zuna::standin
