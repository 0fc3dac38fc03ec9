// The database list: marker tables, heartbeat, service folders, the panel and the lookups.
#include "engine/launch/database_list.h"

#include "engine/launch/database_panel.h"
#include "tests/engine/launch/launch_fixture.h"

#include <filesystem>
#include <fstream>

namespace zuna::launch::test {
namespace {

// Checks how the product databases are found on a server, how each one's service is read from its
// heartbeat, and how the panel shows the focused one. Most tests start with listFour(), which sets
// the server's answers and runs the listing into the state. The lookups and the panel then work on
// that list, so a focus can be set only after it is filled. Folders that the panel creates here
// lie under the test's temporary directory.
class DatabaseListTest : public LaunchFixture {
  protected:
    // Five databases go in and three are listed: one lacks the second marker table and master
    // lacks both. The ASSERT leaves only this helper, so a test goes on after a failed listing.
    void listFour()
    {
        databases({{"zIvuz_A"},
                   {"zIvuz_OnlyC", true, false},
                   {"zIvuz_O'B]x", true, true, "SRV2\\C:\\ZUNA\\ZUNASLUZBA_X\\ZUNASLUZBA.EXE  "},
                   {"zIvuz_Zde", true, true, "pracovní-pc\\" + t.dir.file("sluzba") + "/ZUNASLUZBA.EXE"},
                   {"master", false, false}});
        ASSERT_TRUE(listProductDatabases(t.ctx, false));
    }

    void focus(const std::string &name) { t.ctx.state.dxListBoxItemIndex = NajdiDBIndex(t.ctx.state, name); }
};

TEST_F(DatabaseListTest, OnlyDatabasesWithBothMarkerTablesAreListedInServerOrder)
{
    listFour();
    const auto &list = t.ctx.state.FSeznamDBZuna;
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].Nazev, "zIvuz_A");
    EXPECT_EQ(list[1].Nazev, "zIvuz_O'B]x");
    EXPECT_EQ(list[2].Nazev, "zIvuz_Zde");
    EXPECT_EQ(list[0].NazevSluzby, "ZUNASluzba_zIvuz_A");
}

TEST_F(DatabaseListTest, HeartbeatGivesHostAndFolderOrTheDefaultFolder)
{
    // Set before the listing, because the record takes its Archivace from this value when it is
    // made.
    t.ctx.state.FBackupINI = false;
    listFour();
    const auto &list = t.ctx.state.FSeznamDBZuna;
    EXPECT_FALSE(list[0].JeInstalSluzba); // no row, or a stale one: the server answers nothing
    EXPECT_EQ(list[0].HostnameSluzba, "");
    EXPECT_EQ(list[0].CestaSluzba, (t.dir.path() / "ZUNASLUZBA_zIvuz_A/").string());
    EXPECT_FALSE(list[0].Archivace);
    EXPECT_TRUE(list[0].InstalSluzba);
    EXPECT_TRUE(list[1].JeInstalSluzba);
    EXPECT_EQ(list[1].HostnameSluzba, "SRV2");
    // The heartbeat ends in the program's name and two spaces. Both are cut off, and the folder
    // keeps its last separator.
    EXPECT_EQ(list[1].CestaSluzba, "C:\\ZUNA\\ZUNASLUZBA_X\\");
    EXPECT_EQ(list[2].CestaSluzba, t.dir.file("sluzba") + "/");
}

TEST_F(DatabaseListTest, StatementsQuoteTheNameAndLeaveTheTwoMinutesToTheServer)
{
    // Two rules apply in turn: ] is doubled for the bracketed name, then ' is doubled because the
    // name stands inside a literal. O'B]x becomes O'B]]x and then O''B]]x.
    EXPECT_EQ(markerTableQuery("zIvuz_O'B]x", "C0000"), "SELECT OBJECT_ID('[zIvuz_O''B]]x]..C0000')");
    const std::string heartbeat = heartbeatQuery("zIvuz_O'B]x");
    EXPECT_NE(heartbeat.find("IF OBJECT_ID('[zIvuz_O''B]]x]..C0ZUNALUZBA_AKTIVITA') IS NOT NULL"), std::string::npos);
    // Here the name stands outside a literal, so only the bracket is doubled and the quote stays
    // single.
    EXPECT_NE(heartbeat.find("FROM [zIvuz_O'B]]x].sys.columns"), std::string::npos);
    EXPECT_NE(heartbeat.find("name = 'CESTASLUZBA'"), std::string::npos);
    // The select runs through EXEC: its quotes doubled once more.
    EXPECT_NE(
        heartbeat.find("EXEC('SELECT HOSTNAMESLUZBA + ''\\'' + CESTASLUZBA FROM [zIvuz_O''B]]x]..C0ZUNALUZBA_AKTIVITA"
                       " WHERE SPID = 0 AND DATEADD(minute, 2, AKTIVITA) > GETDATE()')"),
        std::string::npos);
}

TEST_F(DatabaseListTest, AFailedListQueryLeavesTheListEmpty)
{
    // The list is filled first, so finding it empty later proves that the failed query cleared it.
    listFour();
    server.onExact("exec sp_helpdb", FakeAnswer::error(229, "permission denied"));
    EXPECT_FALSE(listProductDatabases(t.ctx, false));
    EXPECT_TRUE(t.ctx.state.FSeznamDBZuna.empty());
}

TEST_F(DatabaseListTest, ServicePlaceSplitsAtTheFirstAndLastSeparator)
{
    const ServicePlace windows = servicePlace(" SRV\\C:\\A B\\ZUNASLUZBA.EXE ");
    EXPECT_EQ(windows.host, "SRV");
    EXPECT_EQ(windows.folder, "C:\\A B\\");
    EXPECT_EQ(servicePlace("SRV\\/opt/zuna/ZUNASLUZBA").folder, "/opt/zuna/");
    // With a single separator the first is also the last: it ends the host, and nothing is left
    // for a folder.
    EXPECT_EQ(servicePlace("SRV\\ZUNASLUZBA.EXE").folder, "");
    EXPECT_FALSE(servicePlace("   ").alive);
}

TEST_F(DatabaseListTest, LookupsAreExactAndWriteBackReplacesTheRecord)
{
    listFour();
    SetupState &st = t.ctx.state;
    EXPECT_EQ(NajdiDBIndex(st, "zivuz_a"), -1);
    EXPECT_EQ(NajdiDB(st, "zivuz_a").Nazev, "");
    EXPECT_EQ(NajdiDBIndex(st, "zIvuz_Zde"), 2);
    EXPECT_EQ(AktualniDB(st).Nazev, ""); // no focus
    DBZuna ghost;
    ghost.Nazev = "ghost";
    // Nothing has the focus and the list has no such name, so the record must be neither added nor
    // written over another.
    ZapisDBAkt(st, ghost);
    EXPECT_EQ(st.FSeznamDBZuna.size(), 3u);

    focus("zIvuz_A");
    optionChanged(t.ctx, false, false, "/x/"); // the check boxes of the panel (Ch_backup among them)
    EXPECT_FALSE(NajdiDB(st, "zIvuz_A").Archivace);
    EXPECT_EQ(NajdiDB(st, "zIvuz_A").CestaSluzba, "/x/");
    st.FJeVyber = true; // while the panel is being filled, the edits do not write back
    optionChanged(t.ctx, true, true, "/y/");
    EXPECT_EQ(NajdiDB(st, "zIvuz_A").CestaSluzba, "/x/");
}

TEST_F(DatabaseListTest, PanelOfAServiceOnAnotherComputerOffersNoUninstallAndCreatesNothing)
{
    listFour();
    focus("zIvuz_O'B]x");
    const std::optional<DatabasePanel> panel = dxListBoxClick(t.ctx, hooks);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->B_InstalSluzbyCaption, "Odinstalovat službu");
    EXPECT_FALSE(panel->B_InstalSluzbyEnabled);
    EXPECT_TRUE(panel->Ch_InstalSluzbaReadOnly);
    EXPECT_FALSE(panel->E_CestaSluzbaEnabled);
    EXPECT_EQ(panel->L_serverSluzby, "SRV2");
    // Where a backslash is no separator, this is one odd name in the working directory. The check
    // catches a panel that takes the other computer's folder for a local one.
    EXPECT_FALSE(std::filesystem::exists("C:\\ZUNA\\ZUNASLUZBA_X\\"));
    EXPECT_FALSE(t.ctx.state.FJeVyber);
}

TEST_F(DatabaseListTest, PanelOfAServiceHereComparesTheComputerNameWithCzechLetters)
{
    listFour();
    // The heartbeat says pracovní-pc and the hook answers PRACOVNÍ-PC. Folding only ASCII letters
    // would leave í and Í different, and the service would seem to run on another computer.
    focus("zIvuz_Zde");
    const std::optional<DatabasePanel> panel = dxListBoxClick(t.ctx, hooks);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->B_InstalSluzbyCaption, "Odinstalovat službu");
    EXPECT_TRUE(panel->B_InstalSluzbyEnabled);
    EXPECT_TRUE(std::filesystem::is_directory(t.dir.file("sluzba")));
}

TEST_F(DatabaseListTest, PanelWithoutServiceCreatesTheDefaultFolderAndOffersTheLevelChange)
{
    listFour();
    focus("zIvuz_A");
    // The hook reads this field when it is called, so setting it after the listing is early enough
    // for the panel.
    level = "100";
    const std::optional<DatabasePanel> panel = dxListBoxClick(t.ctx, hooks);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->L_NazevDatabaze, "zIvuz_A");
    EXPECT_TRUE(panel->B_ZmenaLevelVisible);
    EXPECT_EQ(panel->B_InstalSluzbyCaption, "Instalace služby");
    EXPECT_TRUE(panel->E_CestaSluzbaEnabled);
    EXPECT_TRUE(std::filesystem::is_directory(t.dir.path() / "ZUNASLUZBA_zIvuz_A"));
}

TEST_F(DatabaseListTest, PanelChangesNothingOnServerVersionEight)
{
    listFour();
    focus("zIvuz_A");
    t.ctx.state.FVerze = 8;
    EXPECT_FALSE(dxListBoxClick(t.ctx, hooks));
    // The panel would otherwise create this folder, as the test before shows, so its absence
    // proves that the click stopped before that step.
    EXPECT_FALSE(std::filesystem::exists(t.dir.path() / "ZUNASLUZBA_zIvuz_A"));
}

TEST_F(DatabaseListTest, InHouseRuleNeedsTheNetworkAndTheServerName)
{
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // inHouse reads it. The server name differs from FServer only in letter case.
    std::ofstream(t.ctx.state.localSettingsPath) << "[NETWORK]\nInHouseServer=testsrv\\sql\n";
    t.ctx.state.FServer = "TESTSRV\\SQL";
    EXPECT_TRUE(inHouse(t.ctx, "192.168.57.12"));
    EXPECT_FALSE(inHouse(t.ctx, "10.0.0.5"));
    t.ctx.state.FServer = "OTHER";
    EXPECT_FALSE(inHouse(t.ctx, "192.168.57.12"));
    // Opening the file again empties it, so InHouseServer is gone and only the network is set. A
    // matching network alone is not enough.
    std::ofstream(t.ctx.state.localSettingsPath) << "[NETWORK]\nInHouseNetwork=10.1.\n";
    EXPECT_FALSE(inHouse(t.ctx, "10.1.0.5")); // no server name set: never in house
}

} // namespace
} // namespace zuna::launch::test
