// A fixture table with a rowversion column rebuilt through the real driver to the stand-in:
// the server fills that column itself and refuses a value for it, so the rebuild leaves it
// out of both copies and the table keeps its rows.
#include "database/connection_routines.h"
#include "database/odbc/odbc_connection.h"
#include "engine/schema/schema_engine.h"
#include "engine/schema/table_rebuild.h"
#include "tests/support/database_fixtures.h"
#include "tests/support/test_context.h"
#include "tools/tds-standin/fixture_bridge.h"

#include <gtest/gtest.h>

namespace zuna::test {

namespace {

TEST(RowversionRebuild, FixtureTableIsRebuiltAndKeepsItsRows)
{
    standin::TdsStandin server;
    const standin::ServedFixture served = standin::serveFixture(server, loadServerFixture());
    server.addLogin("sa", "x");
    const auto port = server.start();
    ASSERT_TRUE(port) << port.error();

    OdbcConnectionFactory factory{5};
    TestContext t{&factory};
    Context &ctx = t.ctx;
    ctx.state.FServer = "127.0.0.1," + std::to_string(*port);
    ctx.state.FJmeno = "sa";
    ctx.state.FPassword = "x";
    for (const auto &[role, database] : {std::pair{ConnectionRole::Install, "ZIVUZ_INSTALC"},
                                         std::pair{ConnectionRole::Data, "zIvuz_Alfa"}}) {
        DbConnection *connection = connectionOf(ctx, role);
        connection->setConnectionString(Sestavuj(ctx, database));
        ASSERT_TRUE(connectWithHooks(ctx, *connection, role).has_value()) << database;
    }
    const FixtureTable before = *served.fixture->database("zIvuz_Alfa")->table("ZAK_ZMENY");

    engine::SchemaEngine schema;
    EXPECT_TRUE(engine::rebuildTable(ctx, schema, "ZAK_ZMENY"));
    EXPECT_FALSE(ctx.state.FBylaChyba) << ctx.state.FBylaChybaText;

    const DatabaseFixture &alfa = *served.fixture->database("zIvuz_Alfa");
    EXPECT_EQ(alfa.table("#R_ZAK_ZMENY"), nullptr);
    const FixtureTable *after = alfa.table("ZAK_ZMENY");
    ASSERT_NE(after, nullptr);
    ASSERT_EQ(after->rows.size(), before.rows.size());
    for (std::size_t r = 0; r < before.rows.size(); ++r) {
        EXPECT_EQ(after->rows[r][0], before.rows[r][0]); // ID
        EXPECT_EQ(after->rows[r][1], before.rows[r][1]); // POZNAMKA, NULL and quotes kept
        ASSERT_TRUE(after->rows[r][2]);                  // a new rowversion from the server
        EXPECT_NE(after->rows[r][2], before.rows[r][2]);
    }
}

} // namespace

} // namespace zuna::test
