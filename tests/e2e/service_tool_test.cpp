// ZunaSluzbaInstal as a real process: "/I" for a fixture database on the stand-in, through
// the real ODBC driver, the password on standard input, the systemd backend against a
// stand-in systemctl, the modules extracted into a temporary folder.
#include "tests/e2e/guarded_process.h"
#include "tests/platform/zip_builder.h"
#include "tests/services/systemctl_standin.h"
#include "tests/support/database_fixtures.h"
#include "tests/support/temp_dir.h"
#include "tools/tds-standin/fixture_bridge.h"

#include <gtest/gtest.h>


namespace zuna::test {

namespace {

namespace fs = std::filesystem;
using Kind = standin::TranscriptEntry::Kind;

constexpr const char *kDatabase = "zIvuz_Beta";
// Contains the database name, so it has to change together with kDatabase.
constexpr const char *kUnit = "ZUNASluzba_zIvuz_Beta.service";
const std::string kPassword = "tajné'heslo}\"; x"; // arrives as typed, never on the command line
// Binary as a program is: NULs, bytes above 0x7f that are no UTF-8.
const std::string kServiceProgram = std::string("\x7f" "ELF\x02\x01\x01\0\0\xff\xfe", 12) + "Zuna služba";
// The byte 0xa5 is not valid UTF-8 on its own, so a text conversion on the way would show in the
// comparison, as would a cut anywhere within the 300000 bytes.
const std::string kLibrary(300000, '\xa5');

// A zipped module as the database keeps it.
std::string zipped(const std::string &name, const std::string &content)
{
    // The builder writes to a path, so the archive passes through a file. Its bytes are read into
    // the returned string before zipDir is destroyed.
    TempDir zipDir;
    const std::string path = zipDir.file("m.zip");
    ZipBuilder().file(name, content).write(path);
    return readFile(path);
}

class ServiceToolEndToEnd : public testing::Test {
  protected:
    void SetUp() override
    {
        ServerFixture fixture = loadServerFixture();
        // A reference into the local fixture, so the edits below must come before serveFixture is
        // given that fixture.
        FixtureTable &modules = fixture.database(kDatabase)->tables.at("REI_AKTMODULY");
        // SOUBOR, DATUMCOMPILACE, VERZE, ULOHA, zip; the modules travel as varbinary(max), as stored
        modules.columns.at(3).type = DbColumnType::Bytes;
        // Stored as it is, with "0" in the last column; the library row below is zipped and
        // carries "1". Together they cover both forms of a module.
        modules.rows.push_back({"zunasluzba.exe", "20240101 1200", "2024.1.1", kServiceProgram, "0"});
        modules.rows.push_back(
            {"vslibrary.dll", "20240101 1200", "2024.1.1", zipped("vslibrary.dll", kLibrary), "1"});
        standin::serveFixture(server, fixture);
        server.addLogin("sa", kPassword);
        const auto started = server.start();
        ASSERT_TRUE(started) << started.error();
        port = *started;

        // The tool reads its local settings beside itself.
        fs::create_directories(programFolder);
        // The tool has to sit in programFolder before it runs, because the settings written next
        // are looked up beside it.
        fs::copy_file(ZUNA_SERVICE_TOOL, tool);
        writeFile(programFolder / "setupzuna.local.ini", "[SERVICE]\nSystemctl=" + systemctl.program() +
                                                             "\nUnitFolder=" + systemctl.unitFolder() +
                                                             "\nWaitCapSeconds=5\n");
    }

    // The "-" stands where the password would be among the arguments; the password itself goes to
    // standard input, ended by a newline. A run that fails to produce a result is recorded with
    // EXPECT, since googletest's fatal assertions need a function returning void, and a default
    // ProcessOutput is returned.
    services::ProcessOutput install(const std::string &password)
    {
        auto ran = runGuarded(tool.string(),
                              {"/I", kDatabase, "127.0.0.1," + std::to_string(port), "sa", "-", target.string() + "/"},
                              password + "\n", std::chrono::seconds(60));
        EXPECT_TRUE(ran) << ran.error();
        return ran ? *ran : services::ProcessOutput{};
    }

    // Declared first because programFolder, target and systemctl are initialized from its path.
    TempDir dir;
    standin::TdsStandin server;
    int port = 0;
    fs::path programFolder = dir.path() / "program";
    fs::path tool = programFolder / "ZunaSluzbaInstal";
    fs::path target = dir.path() / "Zuna služba";
    SystemctlStandIn systemctl{dir.path() / "systemd"};
};

TEST_F(ServiceToolEndToEnd, InstallExtractsTheModulesWritesTheIniAndStartsTheService)
{
    const services::ProcessOutput ran = install(kPassword);
    ASSERT_EQ(ran.exitCode, 0) << ran.out << ran.err;
    EXPECT_NE(ran.out.find("Služba ZUNASluzba_zIvuz_Beta se nainstalovala a spustila"), std::string::npos) << ran.out;
    // The row names the module "zunasluzba.exe", but the installed file is in capitals, which
    // matters on a case-sensitive file system. The library keeps its name and is compared with its
    // unzipped content.
    EXPECT_EQ(readFile(target / "ZUNASLUZBA.EXE"), kServiceProgram);
    EXPECT_EQ(modeOf(target / "ZUNASLUZBA.EXE"), "0755");
    EXPECT_EQ(readFile(target / "vslibrary.dll"), kLibrary);
    // The ini holds the password in clear text, so only its owner may read or write it.
    EXPECT_EQ(modeOf(target / "ZunaSluzba.ini"), "0600");
    // Compared as a whole, which pins the key order, the CR LF endings and the spaces before "="
    // in the Proxy lines. The password stands there without quoting or escaping.
    EXPECT_EQ(readFile(target / "ZunaSluzba.ini"), "[SQL]\r\n"
                                                   "server=127.0.0.1," + std::to_string(port) + "\r\n"
                                                   "user=sa\r\n"
                                                   "heslo=" + kPassword + "\r\n"
                                                   "database=zIvuz_Beta\r\n"
                                                   "log=0\r\n"
                                                   "CommandTimeout=8000\r\n"
                                                   "ProxyHost =\r\n"
                                                   "ProxyPass =\r\n"
                                                   "ProxyPort =\r\n"
                                                   "ProxyUser =\r\n"
                                                   "httptimeout=6000000\r\n");
    EXPECT_TRUE(fs::exists(fs::path(systemctl.unitFolder()) / kUnit));
    EXPECT_EQ(systemctl.state(kUnit), "active");
    // The password reached the server as typed and was never shown.
    EXPECT_EQ(ran.out.find(kPassword), std::string::npos);
    EXPECT_EQ(ran.err.find(kPassword), std::string::npos);
    // One login with the right password and database is enough; the run may open other connections
    // too.
    bool signedIn = false;
    for (const standin::TranscriptEntry &entry : server.transcript())
        signedIn = signedIn || (entry.kind == Kind::Login && entry.password == kPassword && entry.database == kDatabase);
    EXPECT_TRUE(signedIn);
}

TEST_F(ServiceToolEndToEnd, WrongPasswordEndsWithAFailureAndNothingInstalled)
{
    // Differs from the password registered in SetUp while server, port and user stay correct, so
    // the refused login is what the run meets.
    const services::ProcessOutput ran = install("jiné heslo");
    EXPECT_NE(ran.exitCode, 0) << ran.out << ran.err;
    // A process stopped by the guard would also have a non-zero exit code, so this separates a
    // hung tool from one that ended by itself.
    EXPECT_NE(ran.exitCode, kGuardStopped);
    EXPECT_FALSE(fs::exists(target / "ZUNASLUZBA.EXE"));
    EXPECT_FALSE(fs::exists(target / "ZunaSluzba.ini"));
    EXPECT_FALSE(fs::exists(fs::path(systemctl.unitFolder()) / kUnit));
}

} // namespace

} // namespace zuna::test
