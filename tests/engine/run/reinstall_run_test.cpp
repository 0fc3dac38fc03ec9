// VlastniInstalace with recording steps: the fixed order, the gates, and every failure that
// ends one database's reinstall without ending the batch (except a failed backup).
#include "engine/run/reinstall_run.h"

#include "tests/engine/run/run_fixture.h"

#include <stdexcept>

namespace zuna::engine::test {

namespace {

using zuna::test::FakeAnswer;

// Each test starts with both connections open, the product databases listed and the steps replaced
// by recorders; a test then swaps the one step or hook it is about.
class VlastniInstalaceTest : public RunTest {
  protected:
    VlastniInstalaceTest()
    {
        connectMaster();
        connectInstall();
        listProductDatabases();
        run = recordingRun();
    }
    // The result tells whether the batch may go on, not whether this database succeeded: a skipped
    // or failed database also gives true, so tests look at calls and FBylaChyba as well.
    bool reinstall(const std::string &database)
    {
        ctx.state.FNazevDatabaze = database;
        return VlastniInstalace(ctx, run);
    }
    ReinstallRun run;
};

// Compared as a whole statement. It appears when Alfa is really reinstalled and must be absent
// when the user refuses.
const std::string kSnapshotOn = "ALTER DATABASE [zIvuz_Alfa] SET READ_COMMITTED_SNAPSHOT ON WITH ROLLBACK IMMEDIATE";

// The recorders add the database or flag they were given, so the list checks arguments as well as
// order. Reading the scripts and the column description leaves no entry. The service step must
// stay last, since one test cuts it off with end() - 1.
const std::vector<std::string> kAllSteps = {"BackupDatabaze zIvuz_Alfa", "TvorbaVsechObjektu", "VypniConstraints",
                                            "kontrolaTab",        "VzoroveTabulky false", "Nasazenivseho",
                                            "InstalujSluzbu zIvuz_Alfa"};

TEST_F(VlastniInstalaceTest, RunsEveryStepInOrder)
{
    ASSERT_TRUE(reinstall("zIvuz_Alfa"));
    EXPECT_EQ(calls, kAllSteps);
    EXPECT_EQ(ctx.state.FRei_databaze, "zIvuz_Alfa");
    // The data connection must point at the database being reinstalled, not at master or the
    // install database.
    EXPECT_EQ(ctx.state.ADC_data->databaseName(), "zIvuz_Alfa");
    EXPECT_TRUE(sent("exec sp_dbcmptlevel 'zIvuz_Alfa',140"));
    EXPECT_TRUE(sent(kSnapshotOn));
    EXPECT_TRUE(logged("Z TFrm_srvMain.VlastniInstalace - database zIvuz_Alfa"));
    // 202610260954 is later than 202509010800, so the version gate lets Alfa through.
    EXPECT_TRUE(logged("Instalační verze je 202610260954\r\n,stávající  verze je 202509010800\r\n."));
    EXPECT_TRUE(logged("K TFrm_srvMain.VlastniInstalace database zIvuz_Alfa"));
    EXPECT_FALSE(ctx.state.FBylaChyba);
}

TEST_F(VlastniInstalaceTest, ServiceOnlyInteractivelyAndWhenNotInstalled)
{
    // Each run blocks the service for one reason: first it is already installed, then FSluzbaStart
    // is set with the installed flag cleared again. Calls is not emptied between them, so the zero
    // count covers both.
    ctx.state.FSeznamDBZuna[0].JeInstalSluzba = true;
    ASSERT_TRUE(reinstall("zIvuz_Alfa"));
    ctx.state.FSeznamDBZuna[0].JeInstalSluzba = false;
    ctx.state.FSluzbaStart = true;
    ASSERT_TRUE(reinstall("zIvuz_Alfa"));
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "InstalujSluzbu zIvuz_Alfa"), 0);
}

TEST_F(VlastniInstalaceTest, NewerProductDatabaseIsSkipped)
{
    // Beta holds 202701150000, later than the package's 202610260954, so the gate stops before the
    // backup. That counts as a skip: the result is true and FBylaChyba stays false.
    ASSERT_TRUE(reinstall("zIvuz_Beta"));
    EXPECT_TRUE(calls.empty());
    ASSERT_EQ(t.ui.messages.size(), 1u);
    EXPECT_EQ(t.ui.messages[0].text, "Instalační verze je 202610260954\r\n,stávající  verze je 202701150000\r\n."
                                     "Stávající verze je novějsí než instalovaná, instalace ukončená");
    EXPECT_FALSE(ctx.state.FBylaChyba);
}

TEST_F(VlastniInstalaceTest, ProductWithoutModuleRowsIsReinstalled)
{
    // With no module rows there is no installed version to compare, and the gate must let the
    // database through.
    fixture.database("zIvuz_Alfa")->tables["REI_AKTMODULY"].rows.clear();
    serveFixture();
    ASSERT_TRUE(reinstall("zIvuz_Alfa"));
    EXPECT_EQ(calls, kAllSteps);
}

// The edition question decides; snapshot isolation (ROLLBACK IMMEDIATE) goes on only when the
// database is reinstalled, also when the differing edition is confirmed.
TEST_F(VlastniInstalaceTest, EditionRefusedLeavesTheDatabaseAlone)
{
    // Changing the fourth column of the row marked 80 makes the database's edition differ from the
    // package's, which brings up the question.
    for (DbRow &row : fixture.database("zIvuz_Alfa")->tables["T09VERZE"].rows)
        if (row[2] == "80")
            row[3] = "K";
    serveFixture();
    // The answer is queued before the run because the question is asked in the middle of it. A
    // refusal still returns true, so the batch continues.
    t.ui.answerNext(mrNo);
    ASSERT_TRUE(reinstall("zIvuz_Alfa"));
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(sent("exec sp_dbcmptlevel 'zIvuz_Alfa',140"));
    EXPECT_FALSE(sent(kSnapshotOn));
}

TEST_F(VlastniInstalaceTest, EditionConfirmedIsReinstalledWithSnapshotIsolation)
{
    for (DbRow &row : fixture.database("zIvuz_Alfa")->tables["T09VERZE"].rows)
        if (row[2] == "80")
            row[3] = "K";
    serveFixture();
    // The same difference as in the refusal test; only the answer changes, and with it the whole
    // list of steps runs.
    t.ui.answerNext(mrYes);
    ASSERT_TRUE(reinstall("zIvuz_Alfa"));
    EXPECT_EQ(calls, kAllSteps);
    EXPECT_TRUE(sent(kSnapshotOn));
}

TEST_F(VlastniInstalaceTest, FailedBackupStopsTheBatch)
{
    // This stub records no database name, which is why the expected entry is shorter than in
    // kAllSteps.
    run.hooks.BackupDatabaze = [this](Context &) {
        calls.push_back("BackupDatabaze");
        return false;
    };
    // False ends the batch, unlike the step failures below. The start line is logged after the
    // backup, so it must be missing here.
    EXPECT_FALSE(reinstall("zIvuz_Alfa"));
    EXPECT_EQ(calls, (std::vector<std::string>{"BackupDatabaze"}));
    EXPECT_FALSE(logged("  Začátek instalace databáze zIvuz_Alfa"));
}

TEST_F(VlastniInstalaceTest, NoBackupHookMeansNoReinstall)
{
    // An empty hook is treated like a failed backup: no step runs without one, and the batch
    // stops.
    run.hooks.BackupDatabaze = nullptr;
    EXPECT_FALSE(reinstall("zIvuz_Alfa"));
    EXPECT_TRUE(calls.empty());
}

TEST_F(VlastniInstalaceTest, ExceptionEndsOnlyThisDatabase)
{
    // The call is recorded before the throw, so the list shows how far the run came;
    // VzoroveTabulky and the later steps must be absent.
    run.steps.kontrolaTab = [this](Context &, SchemaEngine &) {
        calls.push_back("kontrolaTab");
        throw std::runtime_error("Deadlock 'x'");
    };
    // With this set the error is shown as well as logged; the next test clears it and expects no
    // message.
    ctx.state.FHlasitChyby = true;
    ASSERT_TRUE(reinstall("zIvuz_Alfa"));
    EXPECT_EQ(calls, (std::vector<std::string>{"BackupDatabaze zIvuz_Alfa", "TvorbaVsechObjektu", "VypniConstraints",
                                               "kontrolaTab"}));
    EXPECT_TRUE(logged("Chyba Deadlock 'x'"));
    ASSERT_FALSE(t.ui.messages.empty());
    EXPECT_EQ(t.ui.messages.back().text, "Chyba Deadlock 'x'");
    EXPECT_TRUE(ctx.state.FBylaChyba);
    EXPECT_EQ(ctx.state.FBylaChybaText, "Chyba Deadlock 'x'");
    // The closing line is written for a finished database, so its absence marks the broken run.
    EXPECT_FALSE(logged("K TFrm_srvMain.VlastniInstalace database zIvuz_Alfa"));

    // The next database goes on.
    calls.clear();
    // The working step is put back and calls emptied, so the second run can be compared with the
    // full list; nothing left by the exception may hinder it.
    run.steps.kontrolaTab = [this](Context &, SchemaEngine &) { calls.push_back("kontrolaTab"); };
    ASSERT_TRUE(reinstall("zIvuz_Alfa"));
    EXPECT_EQ(calls, kAllSteps);
}

TEST_F(VlastniInstalaceTest, NonStandardExceptionIsUnknown)
{
    // An int is not a std::exception, so it has no text to report and the fixed message is logged.
    // The bool return type must be spelled out, because a body that only throws would be deduced
    // as void.
    run.steps.TvorbaVsechObjektu = [](Context &) -> bool { throw 42; };
    ctx.state.FHlasitChyby = false;
    ASSERT_TRUE(reinstall("zIvuz_Alfa"));
    EXPECT_TRUE(logged("Neznámá chyba "));
    EXPECT_TRUE(t.ui.messages.empty()) << "shown only when FHlasitChyby is set";
    EXPECT_TRUE(ctx.state.FBylaChyba);
}

// One way for a step to end the database without an exception.
struct EndingCase {
    const char *name;
    const char *lastStep; // the last step that ran
};

// The names do two jobs: the test body compares them to choose the failing step, and they become
// the test names, so they must be unique and alphanumeric.
const EndingCase kEndings[] = {
    {"TvorbaVsechObjektu", "TvorbaVsechObjektu"},
    {"VzoroveTabulky", "VzoroveTabulky false"},
    {"Nasazenivseho", "Nasazenivseho"},
    {"EmptyDescription", "BackupDatabaze zIvuz_Alfa"}, // read before the first change
};

class StepEndingTest : public VlastniInstalaceTest, public testing::WithParamInterface<EndingCase> {};

TEST_P(StepEndingTest, NothingAfterItAndTheRunCountsAnError)
{
    const std::string failing = GetParam().name;
    // One branch applies per case. A name that matches none would leave all steps succeeding, and
    // the FBylaChyba check would then fail.
    if (failing == "TvorbaVsechObjektu")
        run.steps.TvorbaVsechObjektu = [this](Context &) {
            calls.push_back("TvorbaVsechObjektu");
            return false;
        };
    if (failing == "VzoroveTabulky")
        run.steps.VzoroveTabulky = [this](Context &, bool) {
            calls.push_back("VzoroveTabulky false");
            return false;
        };
    if (failing == "Nasazenivseho")
        run.steps.Nasazenivseho = [this](Context &, InstallScripts) {
            calls.push_back("Nasazenivseho");
            return false;
        };
    if (failing == "EmptyDescription") {
        fixture.database("ZIVUZ_INSTALC")->tables["REI_SLOUPCE"].rows.clear();
        serveFixture();
        // The recorder reports success without reading, so the engine's own reader is put back to
        // meet the emptied REI_SLOUPCE.
        run.steps.readColumnDescription = engineSteps().readColumnDescription;
    }
    // True again: a step that returns false ends this database, while the batch goes on.
    ASSERT_TRUE(reinstall("zIvuz_Alfa"));
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), GetParam().lastStep);
    EXPECT_TRUE(ctx.state.FBylaChyba);
    EXPECT_FALSE(logged("K TFrm_srvMain.VlastniInstalace database zIvuz_Alfa"));
}

INSTANTIATE_TEST_SUITE_P(Steps, StepEndingTest, testing::ValuesIn(kEndings),
                         [](const auto &info) { return std::string(info.param.name); });

// /ZUNASTART names its database without a listing: the record is empty, the run goes on
// on a connection of its own to that database (the service is not the empty record's).
TEST_F(VlastniInstalaceTest, UnlistedDatabaseIsReinstalledWithAnEmptyRecord)
{
    // Beta goes first so that the databaseName check below can tell a new connection to Alfa from
    // one left over.
    ASSERT_TRUE(reinstall("zIvuz_Beta"));
    calls.clear();
    ctx.state.FSeznamDBZuna.clear();
    ASSERT_TRUE(reinstall("zIvuz_Alfa"));
    // All steps but the last: an empty record gives no service to install.
    EXPECT_EQ(calls, (std::vector<std::string>(kAllSteps.begin(), kAllSteps.end() - 1)));
    EXPECT_TRUE(ctx.state.ADC_data->connected());
    EXPECT_EQ(ctx.state.ADC_data->databaseName(), "zIvuz_Alfa");
    EXPECT_FALSE(ctx.state.FBylaChyba) << ctx.state.FBylaChybaText;
}

TEST_F(VlastniInstalaceTest, ConnectionThatCannotBeMadeEndsTheDatabase)
{
    // The opens made so far by the fixture are let through, so the failure hits the next one, the
    // connection to Alfa.
    server.failOpensAfter(server.opensSucceeded(), {DbError{"Cannot open database \"zIvuz_Alfa\".", 4060, "42000"}});
    ASSERT_TRUE(reinstall("zIvuz_Alfa"));
    EXPECT_TRUE(calls.empty());
    // The doubled word is expected: the connection error's text starts with Chyba, and the handler
    // puts its own Chyba before it.
    EXPECT_TRUE(logged("Chyba Chyba při připojení databáze zIvuz_Alfa Cannot open database \"zIvuz_Alfa\"."));
    EXPECT_TRUE(ctx.state.FBylaChyba);
}

TEST_F(VlastniInstalaceTest, ConnectionErrorKeepsThePasswordOutOfTheLog)
{
    // The server's message quotes the password that RunTest sets, in braces as in a connection
    // string. It must be gone from both places the error text reaches, the log and FBylaChybaText.
    server.failOpensAfter(server.opensSucceeded(),
                          {DbError{"Login failed: PWD={tajné'heslo} refused", 18456, "28000"}});
    ASSERT_TRUE(reinstall("zIvuz_Alfa"));
    EXPECT_EQ(t.runLog().find("tajné'heslo"), std::string::npos);
    EXPECT_EQ(ctx.state.FBylaChybaText.find("tajné'heslo"), std::string::npos);
}

TEST_F(VlastniInstalaceTest, PositionsAroundTheConstraintSwitchOff)
{
    ASSERT_TRUE(reinstall("zIvuz_Alfa"));
    // The recording steps do not move the bar, so both values come from VlastniInstalace itself.
    EXPECT_EQ(t.ui.progress, (std::vector<int>{26, 28}));
    EXPECT_TRUE(sent("UPDATE ##ZUNAREINSTALACE SET PROCENTO = 26,                             Reinstalace_DB = "
                     "'zIvuz_Alfa',                             DBID =DB_ID('zIvuz_Alfa') where SPID = @@SPID"));
}

} // namespace

} // namespace zuna::engine::test
