// A fake server with the master connection open, answering sp_who2 as the server does.
#pragma once

#include "tests/support/fake_sql_server.h"
#include "tests/support/test_context.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zuna::users::test {

// Gives the user tests a fake SQL server with an open master connection and 55 as the program's
// own session number. A test describes sessions as Who2Row values, who2 turns them into a full
// sp_who2 answer, and the test registers that answer on the server before calling the code under
// test.
struct Who2Row {
    std::string spid;
    std::string host;
    std::string login;
    std::string db;
    std::string program = "ZUNA";
};

// sp_who2's columns, two of them named SPID; values padded as the server pads them.
inline zuna::test::FakeAnswer who2(const std::vector<Who2Row> &rows)
{
    std::vector<DbRow> out;
    // The number fills both SPID columns, so a reader gets the same value from either.
    for (const Who2Row &r : rows)
        out.push_back({"  " + r.spid + " ", "sleeping", r.login, r.host + "   ", "  .", r.db, "AWAITING COMMAND", "0",
                       "0", "12/17 22:00:00", r.program + "  ", "  " + r.spid + " ", "0"});
    return zuna::test::FakeAnswer::table({"SPID", "Status", "Login", "HostName", "BlkBy", "DBName", "Command",
                                          "CPUTime", "DiskIO", "LastBatch", "ProgramName", "SPID", "REQUESTID"},
                                         out);
}

class UsersFixture : public ::testing::Test {
  protected:
    UsersFixture() : t(&server.factory())
    {
        t.ctx.state.ADC_master = server.factory().create();
        t.ctx.state.ADC_master->setConnectionString("Driver={FreeTDS};Server={s};Database={master};UID={sa};PWD={x}");
        // EXPECT rather than ASSERT, because a fatal assertion returns from its function and
        // cannot be used in a constructor.
        EXPECT_TRUE(t.ctx.state.ADC_master->open().has_value());
        server.onExact("select @@SPID", zuna::test::FakeAnswer::table({"c"}, {{"55"}}));
    }

    std::vector<std::string> sqlOfMaster() const { return server.sqlTextsOf(1); }

    // Must stay before t, whose constructor is given this server's factory; the server is then
    // also destroyed after t.
    zuna::test::FakeSqlServer server;
    zuna::test::TestContext t;
};

} // namespace zuna::users::test
