// The reinstall run's tests: a fake server answering from the reinstall fixtures, a
// context signed in to it, and steps that record their calls.
#pragma once

#include "engine/run/reinstall_run.h"
#include "tests/support/database_fixtures.h"
#include "tests/support/fake_sql_server.h"
#include "tests/support/test_context.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zuna::engine::test {

// ##ZUNAREINSTALACE as the server keeps it across sessions. A session's number is 50 + its
// connection number, as in the fixtures.
struct LockModel {
    static constexpr int kOtherProgram = 77;
    bool exists = false;
    int holder = 0;
    bool holderLive = true;  // the holder's session is still this program's
    bool createRace = false; // another program creates the table just before us
    std::optional<zuna::test::FakeAnswer> answer(const zuna::test::FakeSqlServer::Statement &s);
};

class RunTest : public testing::Test {
  protected:
    RunTest();

    // Opens the master connection (database master) the way the program does.
    void connectMaster();
    // Opens the install connection on ZIVUZ_INSTALC, as a restore leaves it.
    void connectInstall();
    // Lists the fixture's product databases in FSeznamDBZuna.
    void listProductDatabases();
    // Serves the fixture again after a test changed it.
    void serveFixture() { fixture.serve(server); }

    // Steps and hooks that record their calls in `calls`.
    ReinstallRun recordingRun();

    // One database in the shell's order against the fixtures: sign-in, lock, server check,
    // restore, zIvuz_Alfa, release, in the /AUTO mode with procedures on the data
    // connection. before answers a statement ahead of the lock model and the fixture
    // (nullopt leaves it to them). The run's own hooks; the reinstall's result.
    void prepareWholeRun(
        std::function<std::optional<zuna::test::FakeAnswer>(const zuna::test::FakeSqlServer::Statement &)> before = {});
    bool runWholeSequence();
    ReinstallRun wholeRun;
    std::shared_ptr<LockModel> lock = std::make_shared<LockModel>();

    std::vector<std::string> sqlOf(int connection) const { return server.sqlTextsOf(connection); }
    std::vector<std::string> masterSql() const { return sqlOf(masterConnection); }
    std::vector<std::string> logLines() const { return t.runLogTexts(); }
    bool sent(const std::string &sql) const;
    bool logged(const std::string &line) const;

    zuna::test::FakeSqlServer server;
    zuna::test::TestContext t{&server.factory()};
    Context &ctx = t.ctx;
    zuna::test::ServerFixture fixture = zuna::test::loadServerFixture();
    std::vector<std::string> calls;
    int masterConnection = 0;
    int installConnection = 0;
};

} // namespace zuna::engine::test
