// The new-version page: the two build stamps, the company and the version of the run.
#include "engine/launch/new_version_page.h"

#include "engine/launch/reinstall_launch.h"
#include "foundation/database_records.h"
#include "tests/engine/launch/launch_fixture.h"

namespace zuna::launch::test {
namespace {

// Checks what the new-version page reads from the install database and the product database, and
// what it leaves in the state for the run. The constructor sets the server, the login and the
// database name, as no listing or login step runs before the page here. Each test then sets the
// server's answers and calls CreateTab_UvodzZuna, which returns the page's texts and fills the
// state.
class NewVersionPageTest : public LaunchFixture {
  protected:
    NewVersionPageTest()
    {
        t.ctx.state.FServer = "srv";
        t.ctx.state.FJmeno = "sa";
        t.ctx.state.FPassword = "x";
        t.ctx.state.FRei_databaze = "zIvuz_A";
        t.ctx.state.FZunaStart = true;
    }
};

TEST_F(NewVersionPageTest, StampsGiveDatesAndTheVersionOfTheRun)
{
    // The same query goes to both databases, so the answer depends on the connection's database
    // and not only on the text. Statements it does not know get nullopt.
    server.setResponder([](const zuna::test::FakeSqlServer::Statement &s) -> std::optional<FakeAnswer> {
        if (s.sql.find("REI_AKTMODULY") != std::string::npos)
            return FakeAnswer::table({"d"}, {{s.database == "ZIVUZ_INSTALC" ? "202610260954" : "202601050830"}});
        if (s.sql == "select NAZEV from C09501I")
            return FakeAnswer::table({"n"}, {{"Firma s.r.o."}});
        return std::nullopt;
    });
    const NewVersionPage page = CreateTab_UvodzZuna(t.ctx, hooks);
    EXPECT_EQ(page.Lx_NovaVerze, "202610260954");
    EXPECT_EQ(page.lx_NovaVerzeDatum, "26.10.2026");
    EXPECT_EQ(page.lx_Aktualniverze, "202601050830");
    EXPECT_EQ(page.Lx_AktualniVerzedatum, "05.01.2026");
    EXPECT_EQ(page.Lx_NazevFirmy, "Firma s.r.o.");
    // The stamp is year, month, day, hour and minute without separators: 202610260954 is cut into
    // 26.10.2026 and 09:54. The page shows the date alone, while the run's version has the time as
    // well.
    EXPECT_EQ(t.ctx.state.FVerzeInstal, "26.10.2026 09:54");
    EXPECT_EQ(t.ctx.state.FStringVerze, (std::vector<std::string>{";202610260954"}));
    EXPECT_EQ(t.ctx.state.dx_seznam, (std::vector<std::string>{"zIvuz_A"}));
    EXPECT_TRUE(t.ctx.state.FObnovainstal);
    EXPECT_EQ(t.ctx.state.FNAZEVINSTAL, "ZIVUZ_INSTALC");
    EXPECT_FALSE(t.ctx.state.ADC_data->connected());
    EXPECT_TRUE(eventSeen("hide Group_Sluzba"));
    EXPECT_EQ(getRverze(t.ctx), "202610260954 ze dne 26.10.2026 09:54");
}

// No listing runs in this mode: the database gets the listing's record, so its backup
// follows [SQL] backup.
TEST_F(NewVersionPageTest, DatabaseGetsTheRecordTheListingMakes)
{
    for (const bool backup : {false, true}) {
        t.ctx.state.FBackupINI = backup;
        CreateTab_UvodzZuna(t.ctx, hooks);
        // Both rounds use the same state, so a size of 1 in the second shows that the record was
        // replaced and not added again.
        ASSERT_EQ(t.ctx.state.FSeznamDBZuna.size(), 1u);
        const DBZuna record = zuna::NajdiDB(t.ctx.state, "zIvuz_A");
        EXPECT_EQ(record.Nazev, "zIvuz_A");
        EXPECT_EQ(record.Archivace, backup);
        EXPECT_EQ(record.NazevSluzby, "ZUNASluzba_zIvuz_A");
    }
}

TEST_F(NewVersionPageTest, MissingOrShortStampsGiveEmptyDates)
{
    // Four characters are too few for a date, so the texts stay empty instead of being cut from a
    // stamp that is not there.
    server.onRegex("REI_AKTMODULY", FakeAnswer::table({"d"}, {{"2026"}}));
    NewVersionPage page = CreateTab_UvodzZuna(t.ctx, hooks);
    EXPECT_EQ(page.lx_NovaVerzeDatum, "");
    EXPECT_EQ(t.ctx.state.FVerzeInstal, "");

    // The same pattern is registered again with an error, so both reads now fail, and the page
    // must still come back with empty texts.
    server.onRegex("REI_AKTMODULY", FakeAnswer::error(208, "Invalid object name 'REI_AKTMODULY'."));
    page = CreateTab_UvodzZuna(t.ctx, hooks);
    EXPECT_EQ(page.Lx_NovaVerze, "");
    EXPECT_EQ(page.Lx_AktualniVerzedatum, "");
}

} // namespace
} // namespace zuna::launch::test
