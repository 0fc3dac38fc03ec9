// The product-scale fixture writer at a tiny scale: the fixture reader and the stand-in read
// what it writes, and setupzuna /AUTO reinstalls from it with every kind of difference it
// describes reaching the server.
#include "tests/e2e/guarded_process.h"
#include "tests/support/database_fixtures.h"
#include "tests/support/temp_dir.h"
#include "tools/tds-standin/fixture_bridge.h"
#include "tools/tds-standin/fixture_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace zuna::test {

namespace {

namespace fs = std::filesystem;

// The closing brace and semicolon delimit values in an ODBC connection string, and the quote ends
// a T-SQL literal. The same constant is registered as the login and passed on the command line.
const std::string kPassword = "Škála'} ;x";

// The outer expected covers running the process; a failure inside the script shows in exitCode, so
// SetUp checks both. The sizes given here are the ones the reader test counts: 12 tables, 30
// objects and 6 versions.
std::expected<services::ProcessOutput, std::string> writeFixture(const fs::path &folder, const std::string &seed)
{
    return runGuarded(ZUNA_PYTHON3,
                      {ZUNA_SCALE_FIXTURE, folder.string(), "--tables", "12", "--objects", "30", "--versions", "6",
                       "--seed", seed},
                      "", std::chrono::seconds(30));
}

// Matches a case-sensitive fragment anywhere in a batch, while countStarting looks only at a
// batch's first characters.
bool anyStatement(const std::vector<std::string> &batches, const std::string &part)
{
    return std::any_of(batches.begin(), batches.end(),
                       [&](const std::string &sql) { return sql.find(part) != std::string::npos; });
}

std::size_t countStarting(const std::vector<std::string> &batches, const std::string &prefix)
{
    return std::count_if(batches.begin(), batches.end(),
                         [&](const std::string &sql) { return sql.starts_with(prefix); });
}

// Each test gets a temporary folder of its own, with the fixture already written into it by the
// real script.
class ScaleFixture : public testing::Test {
  protected:
    void SetUp() override
    {
        // The exit code is read only after the ASSERT_TRUE, because an expected without a value
        // must not be dereferenced. A fatal failure in SetUp makes googletest skip the test body.
        const auto written = writeFixture(fixture, "31");
        ASSERT_TRUE(written) << written.error();
        ASSERT_EQ(written->exitCode, 0) << written->err;
    }

    // Must stay above fixture: members are initialized in declaration order, and fixture's
    // initializer calls dir.path().
    TempDir dir;
    fs::path fixture = dir.path() / "fixture";
};

TEST_F(ScaleFixture, SameSeedWritesSameFiles)
{
    // A sibling folder keeps SetUp's files in place for the comparison; both runs use seed 31.
    const fs::path again = dir.path() / "again";
    ASSERT_TRUE(writeFixture(again, "31"));
    for (const char *file : {"server.json", "zivuz_instalc.json", "zivuz_alfa.json", "rules.json"})
        EXPECT_EQ(readFile(fixture / file), readFile(again / file)) << file;
}

TEST_F(ScaleFixture, ReaderSeesTheDescribedRelease)
{
    const ServerFixture server = loadServerFixture(fixture);
    const DatabaseFixture *install = server.database("ZIVUZ_INSTALC");
    ASSERT_NE(install, nullptr);
    EXPECT_EQ(install->table("REI_TABULKY")->rows.size(), 12u);
    // The column count depends on the seed, so only its range is pinned: 5 to 41 columns for each
    // of 12 tables, which is 60 to 492 rows.
    const std::size_t columns = install->table("REI_SLOUPCE")->rows.size();
    EXPECT_GE(columns, 12u * 5);
    EXPECT_LE(columns, 12u * 41);
    const DbRow &scripts = install->table("REI_INSTALSCRIPT")->rows.at(0);
    std::size_t objects = 0;
    // Counts the batch separators in all columns of the single script row. The search resumes one
    // character after a hit, so two separators sharing a CR LF, as in "\r\nGO\r\nGO\r\n", count as
    // two. Each value is dereferenced and so must not be null.
    for (const DbValue &script : scripts)
        for (std::size_t at = script->find("\r\nGO\r\n"); at != std::string::npos; at = script->find("\r\nGO\r\n", at + 1))
            ++objects;
    EXPECT_EQ(objects, 30u);
    // Only the sum over the three tables is pinned, not how the six versions are spread among
    // them.
    EXPECT_EQ(install->table("Rei_UpdatePred")->rows.size() + install->table("Rei_UpdatePo")->rows.size() +
                  install->table("Rei_UpdateKonec")->rows.size(),
              6u + 3u); // and one older script of each kind
    EXPECT_NE(server.database("zIvuz_Alfa"), nullptr);
}

TEST_F(ScaleFixture, UnattendedReinstallSendsEveryKindOfDifference)
{
    // Fixture, rules and login are in place before start. The port is known only after it, so
    // setupzuna.ini is written later still.
    standin::TdsStandin server;
    standin::serveFixture(server, loadServerFixture(fixture));
    const auto rules = standin::loadFixtureFile(server, (fixture / "rules.json").string());
    ASSERT_TRUE(rules) << rules.error();
    server.addLogin("sa", kPassword);
    const auto port = server.start();
    ASSERT_TRUE(port) << port.error();

    // The programs are copied so that the ini files and the log beside them stay in the temporary
    // folder. Its name contains a space, which the paths have to survive.
    const fs::path program = dir.path() / "Program Zuna";
    fs::create_directories(program);
    fs::copy_file(ZUNA_SETUPZUNA, program / "setupzuna");
    fs::copy_file(ZUNA_SERVICE_TOOL, program / "ZunaSluzbaInstal");
    writeFile(program / "setupzuna.ini", "[SQL]\r\nSERVER=127.0.0.1," + std::to_string(*port) +
                                             "\r\nDATABAZEINSTAL=ZIVUZ_INSTAL.DAT\r\n[AUTOSTART]\r\nUSER=sa\r\n");
    // /bin/false does nothing but exit with a failure, so the real service manager is not called
    // through this setting.
    writeFile(program / "setupzuna.local.ini",
              "[AUTOSTART]\r\nMessageTimeout=1\r\n[SERVICE]\r\nSystemctl=/bin/false\r\nWaitCapSeconds=1\r\n");
    // The offscreen platform lets Qt run without a display. Both variables are set in the test
    // process itself and stay set for tests that run after this one in the same process.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("KORVEN_ROOT", (dir.path() / "KORVEN").c_str(), 1);

    const auto ran = runGuarded((program / "setupzuna").string(), {"/AUTO", kPassword, "zIvuz_Alfa"}, "",
                                std::chrono::seconds(60));
    ASSERT_TRUE(ran) << ran.error();
    // Read before the exit code is asserted, so that a failure message can include the log.
    const std::string log = readFile(program / "setupzuna.log");
    ASSERT_EQ(ran->exitCode, 0) << ran->err << log;
    EXPECT_NE(log.find("Konec instalace"), std::string::npos) << log;
    EXPECT_EQ(log.find("Chyba"), std::string::npos) << log;

    const std::vector<std::string> batches = server.batches();
    EXPECT_TRUE(anyStatement(batches, "drop table [dbo].[OLD00001]")) << "dropped table";
    EXPECT_TRUE(anyStatement(batches, " drop column [OLDCOL0]")) << "dropped column";
    EXPECT_TRUE(anyStatement(batches, " ALTER COLUMN ")) << "changed type";
    EXPECT_TRUE(anyStatement(batches, "CREATE TABLE #R_")) << "rebuilt table";
    // The prefix leaves out the "CREATE TABLE #R_" batches, whose next character is "#" and not
    // "T".
    EXPECT_EQ(countStarting(batches, "CREATE TABLE T"), 3u) << "one new table, two rebuilt";
    // The total equals the --objects 30 given to the writer; how it divides into procedures, views
    // and triggers is left open.
    EXPECT_EQ(countStarting(batches, "create procedure ") + countStarting(batches, "create view ") +
                  countStarting(batches, "create trigger "),
              30u);
    EXPECT_TRUE(anyStatement(batches, "values( 106 ")) << "the last version script's record";
}

} // namespace

} // namespace zuna::test
