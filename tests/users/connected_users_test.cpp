// The session list, its filter, the check before a reinstall and disconnecting.
#include "users/connected_users.h"

#include "foundation/win_command_line.h"
#include "tests/users/users_fixture.h"

#include <fstream>

namespace zuna::users::test {
namespace {

using zuna::test::FakeAnswer;

// Drives the session functions against canned sp_who2 answers from the fake server. SessionList
// reads the rows and narrows them by database name, existPripojeniUzivatele looks for other
// people's sessions on one database, and UkoncitUzivatele is judged by the kill statements the
// server recorded. Session 55 stands for the program itself, since the fixture gives that number
// as the answer to select @@SPID.
class ConnectedUsersTest : public UsersFixture {};

TEST_F(ConnectedUsersTest, FilterTextJoinsQuotedNamesInListOrder)
{
    // The apostrophe in a name is doubled, as SQL literals require; a single one would end the
    // literal after the O.
    EXPECT_EQ(VratF(t.ctx, {"A", "zIvuz_O'Brien", "C"}),
              "(dbname = 'A') or (dbname = 'zIvuz_O''Brien') or (dbname = 'C')");
    EXPECT_EQ(VratF(t.ctx, {}), "");
}

TEST_F(ConnectedUsersTest, ListHoldsEachSessionOnceAndFiltersOnTheChosenDatabases)
{
    // Five rows but four sessions: number 52 appears twice and must be listed once.
    server.onExact("exec sp_who2", who2({{"12", "SRV", "sa", "master"},
                                         {"52", "PC1", "jan", "zIvuz_O'Brien"},
                                         {"52", "PC1", "jan", "zIvuz_O'Brien"}, // a second worker
                                         {"53", "PC2", "eva", "ZIVUZ_ŽLUŤ"},
                                         {"54", "PC3", "ota", "zIvuz_B"}}));
    SessionList list;
    ASSERT_TRUE(list.open(t.ctx));
    EXPECT_EQ(list.all().size(), 4u);
    EXPECT_EQ(list.rows().size(), 4u); // no database chosen: all sessions

    // The second name is in lower case while the server reports ZIVUZ_ŽLUŤ, so the comparison has
    // to ignore case for accented letters too.
    list.setFilter(t.ctx, {"zIvuz_O'Brien", "zivuz_žluť"});
    ASSERT_EQ(list.rows().size(), 2u);
    // The fake answer pads its values, here to "  52 " and "PC1   ", so equality also proves that
    // the list trims them.
    EXPECT_EQ(list.rows()[0].SPID, "52");
    EXPECT_EQ(list.rows()[0].HostName, "PC1");
    EXPECT_EQ(list.rows()[0].ProgramName, "ZUNA");
    EXPECT_EQ(list.rows()[1].Login, "eva");
    // The text keeps each name as it was chosen, not as the server spells it.
    EXPECT_EQ(list.filterText(), "(dbname = 'zIvuz_O''Brien') or (dbname = 'zivuz_žluť')");

    list.open(t.ctx); // a reread keeps the filter
    EXPECT_EQ(list.rows().size(), 2u);
}

TEST_F(ConnectedUsersTest, AFailedListIsReportedAndStaysEmpty)
{
    server.onExact("exec sp_who2", FakeAnswer::error(229, "EXECUTE permission denied"));
    SessionList list;
    // The rows alone cannot tell a refused query from a server without sessions; the return value
    // does.
    EXPECT_FALSE(list.open(t.ctx));
    EXPECT_TRUE(list.rows().empty());
}

TEST_F(ConnectedUsersTest, OtherSessionsCountOnlyFromFiftyAndNotOurOwn)
{
    // Both sessions on zIvuz_A must be ignored: 12 lies below fifty and 55 is our own. Only 60
    // counts, and its database is written in another case than the one asked for.
    server.onExact(
        "exec sp_who2",
        who2({{"12", "SRV", "sa", "zIvuz_A"}, {"55", "ME", "sa", "zIvuz_A"}, {"60", "PC1", "jan", "ZIVUZ_ČÁST"}}));
    EXPECT_FALSE(existPripojeniUzivatele(t.ctx, "ZIVUZ_A"));
    EXPECT_TRUE(existPripojeniUzivatele(t.ctx, "zivuz_část"));
    EXPECT_FALSE(existPripojeniUzivatele(t.ctx, "zIvuz_B"));
}

TEST_F(ConnectedUsersTest, DisconnectKillsEachUserSessionOnceAndGoesOnAfterARefusal)
{
    // The first kill is refused, so a kill of 61 later on shows that the loop does not stop at an
    // error.
    server.onExact("kill 60", FakeAnswer::error(6106, "Process ID 60 is not an active process ID."));
    const std::vector<Session> selected = {
        {"60", 60, "ZUNA", "PC1", "jan", "zIvuz_A"},
        {"60", 60, "ZUNA", "PC1", "jan", "zIvuz_A"},              // second worker of the same request
        {"12", 12, "", "SRV", "sa", "zIvuz_A"},                   // system session
        {"55", 55, "setupzuna", "ME", "sa", "zIvuz_A"},           // our own
        {"61;shutdown", std::nullopt, "", "PC2", "x", "zIvuz_A"}, // not a number
        {"61", 61, "ZUNA", "PC3", "eva", "zIvuz_A"},
    };
    // Drops what the fixture's set-up sent, leaving only the statements of the disconnect.
    server.clearStatements();
    UkoncitUzivatele(t.ctx, selected);
    std::vector<std::string> kills;
    for (const std::string &sql : server.sqlTexts())
        if (sql.rfind("kill", 0) == 0)
            kills.push_back(sql);
    // Six selected rows leave two statements: the repeated 60 is sent once, and 12, 55 and the row
    // without a number are skipped.
    EXPECT_EQ(kills, (std::vector<std::string>{"kill 60", "kill 61"}));
    ASSERT_EQ(t.ui.messages.size(), 1u); // the refusal was reported
    EXPECT_NE(t.ui.messages[0].text.find("not an active process"), std::string::npos);
}

TEST_F(ConnectedUsersTest, DisconnectWithNothingSelectedDoesNothing)
{
    server.clearStatements();
    UkoncitUzivatele(t.ctx, {});
    for (const std::string &sql : server.sqlTexts())
        EXPECT_EQ(sql.rfind("kill", 0), std::string::npos);
}

TEST_F(ConnectedUsersTest, NoticeAndDisconnectTextsGoToEachComputerOnce)
{
    const std::string out = t.dir.file("sent.out");
    // The output path is a fixed argument of the command, so host and text arrive as argv[2] and
    // argv[3]. The file is opened for appending, which makes the number of lines the number of
    // messages sent.
    std::ofstream(t.ctx.state.localSettingsPath)
        << "[USERS]\nMessageCommand="
        << joinArguments({ZUNA_PYTHON, "-c",
                          "import sys; open(sys.argv[1], 'a').write(sys.argv[2] + '|' + sys.argv[3] + '\\n')", out})
        << "\n";
    t.ctx.state.FNazevDatabaze = "zIvuz_A";
    // Two rows of one session on one computer: each of the two calls below may send a single
    // message.
    const std::vector<Session> selected = {{"60", 60, "ZUNA", "PC1", "jan", "zIvuz_A"},
                                           {"60", 60, "ZUNA", "PC1", "jan", "zIvuz_A"}};
    Button3Click(t.ctx, selected);
    UkoncitUzivatele(t.ctx, selected);
    std::ifstream in(out);
    std::string first, second, third;
    std::getline(in, first);
    std::getline(in, second);
    EXPECT_EQ(first, "PC1|" + noticeText("zIvuz_A"));
    EXPECT_EQ(second, "PC1|" + disconnectText("zIvuz_A"));
    // A third line would mean that the repeated row was sent a message of its own.
    EXPECT_FALSE(std::getline(in, third));
    EXPECT_EQ(noticeText("X"), "Odpojte se od databáze (X).Bude se provádět instalace nové verze.Ukončete zuna,"
                               "protože následující operace se neprovedou");
}

} // namespace
} // namespace zuna::users::test
