// The driver check: the offer rules, the downloads and their signer check, and the real
// unixODBC registry of a temporary odbcinst.ini.
#include "environment/driver_check.h"

#include "environment/system_inspection.h"
#include "tests/environment/environment_fakes.h"
#include "tests/support/test_context.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace zuna {
namespace {

namespace fs = std::filesystem;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// Checks when a missing driver is offered, fetched, verified and run, and what is left behind
// after each outcome. The table tests call the rule functions directly. DriverCheckTest puts a
// FakeProbe behind a real SystemInspection, so a test scripts the machine through probe and the
// user's answer through t.ui, then reads back the recorded urls, calls and messages.
// UnixOdbcDriverCheckTest uses the probe from makeSystemProbe and points the driver manager at a
// temporary registry through an environment variable, which is state of the whole process, as is
// the current folder.
struct AllowedCase {
    int code;
    unsigned servicePack;
    bool allowed;
};

class AllowedToInstallTest : public testing::TestWithParam<AllowedCase> {};

TEST_P(AllowedToInstallTest, Decides)
{
    EXPECT_EQ(isAllowedToInstalSQLDriver(GetParam().code, GetParam().servicePack), GetParam().allowed);
}

// Code 17 appears twice because there the service pack decides: pack 0 is refused and pack 1
// allowed. A higher pack does not help the lower codes, as 11 with pack 3 and 15 with pack 2 show.
INSTANTIATE_TEST_SUITE_P(Codes, AllowedToInstallTest,
                         testing::Values(AllowedCase{11, 3, false}, AllowedCase{15, 2, false},
                                         AllowedCase{17, 0, false}, AllowedCase{17, 1, true},
                                         AllowedCase{19, 0, true}, AllowedCase{21, 0, true},
                                         AllowedCase{25, 0, true}, AllowedCase{0, 0, true}));

// A code can have a package for one architecture and none for another: 21 gives a path for X64 but
// nullopt for X86. Code 25 has none for X64, so callers must be ready to go on without an update.
TEST(HotFixPackageTest, ChosenByCodeAndArchitecture)
{
    EXPECT_EQ(hotFixPackagePath(17, Architecture::X64), "/downloads/oledb/Win7x64/Windows6.1-KB2999226-x64.msu");
    EXPECT_EQ(hotFixPackagePath(17, Architecture::X86), "/downloads/oledb/Win7x86/Windows6.1-KB2999226-x86.msu");
    EXPECT_EQ(hotFixPackagePath(19, Architecture::X86), "/downloads/oledb/Win8x86/Windows8-RT-KB2999226-x86.msu");
    EXPECT_EQ(hotFixPackagePath(21, Architecture::X64),
              "/downloads/oledb/Win2012x64/Win2012Windows8-RT-KB2999226-x64.msu");
    EXPECT_EQ(hotFixPackagePath(21, Architecture::X86), std::nullopt);
    EXPECT_EQ(hotFixPackagePath(22, Architecture::X64), "/downloads/oledb/Win81x64/Windows8.1-KB2999226-x64.msu");
    EXPECT_EQ(hotFixPackagePath(22, Architecture::Arm64), std::nullopt);
    EXPECT_EQ(hotFixPackagePath(25, Architecture::X64), std::nullopt);
}

// The lower-case name in the first lookup shows that driver names are matched without regard to
// case. The local file name can differ from the last part of the download path, so both fields are
// checked for the OLE DB package.
TEST(DriverPackageTest, TheConfiguredDriversPackageAndNoneForArm)
{
    const auto odbc = driverPackage("odbc driver 18 for sql server", Architecture::X64);
    ASSERT_TRUE(odbc);
    EXPECT_EQ(odbc->path, "/downloads/odbc/msodbcsql18_x64.msi");
    EXPECT_THAT(odbc->parameters, HasSubstr("IACCEPTMSODBCSQLLICENSETERMS=YES"));
    const auto oledb = driverPackage("MSOLEDBSQL", Architecture::X86);
    ASSERT_TRUE(oledb);
    EXPECT_EQ(oledb->path, "/downloads/oledb/msoledbsql_x86.msi");
    EXPECT_EQ(oledb->fileName, "msoledbsql_18.2.2.0.msi");
    EXPECT_EQ(oledb->parameters, "/qb! REBOOT=ReallySuppress IACCEPTMSOLEDBSQLLICENSETERMS=YES");
    EXPECT_EQ(driverPackage("ODBC Driver 18 for SQL Server", Architecture::Arm64), std::nullopt);
    EXPECT_EQ(driverPackage("FreeTDS", Architecture::X64), std::nullopt);
}

// A Windows machine without the configured driver.
class DriverCheckTest : public testing::Test {
  protected:
    // Sets up a machine that gets the offer: an allowed system and a driver list without the
    // configured name. DownloadHost ends in a slash and the package paths begin with one, yet the
    // expected addresses hold a single slash there, so the joining is covered too. The current
    // folder moves because the work folder is expected inside the temporary one.
    DriverCheckTest()
    {
        probe.facts = test::ntFacts(6, 2, false); // Windows Server 2012
        probe.driverList = std::vector<std::string>{"SQL Server", "FreeTDS"};
        writeLocal("[ODBC]\r\nDriver=ODBC Driver 18 for SQL Server\r\n[DOWNLOAD]\r\nDownloadHost=https://stahni.example/\r\n");
        fs::current_path(t.dir.path());
    }
    // The destructor body runs before the members are destroyed, so the process has left the
    // temporary folder by the time t goes away.
    ~DriverCheckTest() override { fs::current_path(fs::temp_directory_path()); }

    void writeLocal(const std::string &content) { test::writeFile(t.ctx.state.localSettingsPath, content); }
    DriverKit kit() { return {t.ctx, inspection, runner, downloader}; }
    fs::path workFolder() const { return t.dir.path() / "iMSOLEDB"; }

    test::TestContext t;
    test::FakeProbe probe;
    test::RecordingRunner runner;
    test::FakeDownloader downloader;
    // Members are built in declaration order, so this has to stay below t and probe, which it is
    // given. Tests change probe afterwards and expect the next check to see it.
    SystemInspection inspection{t.ctx, probe};
};

TEST_F(DriverCheckTest, RegisteredDriverEndsTheCheck)
{
    probe.driverList = std::vector<std::string>{"FreeTDS", "ODBC Driver 18 for SQL Server"};
    EXPECT_TRUE(DriverCheck(kit()));
    EXPECT_THAT(t.ui.messages, IsEmpty());
}

// The text from the probe comes back unchanged as the error of the check; an unreadable list is
// not treated as an empty one, which would lead to the offer.
TEST_F(DriverCheckTest, DriverListThatCannotBeReadIsTheError)
{
    probe.driverList = std::unexpected(std::string("správce ovladačů chybí"));
    const auto result = DriverCheck(kit());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "správce ovladačů chybí");
}

// The driver is missing on all three machines and the result is still success. The empty message
// list is what tells this from a declined offer, which succeeds as well.
TEST_F(DriverCheckTest, XpVistaAndWindows7WithoutServicePackGetNoOffer)
{
    for (const OsVersionFacts &facts : {test::ntFacts(5, 1, true, Architecture::X86, 3), test::ntFacts(6, 0, true),
                                        test::ntFacts(6, 1, true, Architecture::X64, 0)}) {
        probe.facts = facts;
        EXPECT_TRUE(DriverCheck(kit()));
    }
    EXPECT_THAT(t.ui.messages, IsEmpty());
    EXPECT_THAT(downloader.urls, IsEmpty());
}

TEST_F(DriverCheckTest, AnsweringNoDownloadsNothing)
{
    // Pack 1 is what brings the offer here; the same system with pack 0 is passed over in the test
    // above.
    probe.facts = test::ntFacts(6, 1, true, Architecture::X64, 1);
    t.ui.answerNext(mrNo);

    // Declining is not an error: the caller carries on without the driver.
    EXPECT_TRUE(DriverCheck(kit()));

    ASSERT_EQ(t.ui.messages.size(), 1u);
    const MessageRequest &offer = t.ui.messages[0];
    EXPECT_TRUE(offer.ownDialog);
    EXPECT_EQ(offer.type, MsgDlgType::Information);
    EXPECT_THAT(offer.buttons, ElementsAre(MsgDlgBtnVl::mbYesVl, MsgDlgBtnVl::mbNoVl));
    EXPECT_THAT(offer.text, testing::StartsWith("Nainstalujte nový driver \"ODBC Driver 18 for SQL Server\" pro "
                                                "připojení k SQL servru. \r\n\r\nInstalace vyžaduje"));
    EXPECT_THAT(downloader.urls, IsEmpty());
    EXPECT_THAT(runner.calls, IsEmpty());
}

TEST_F(DriverCheckTest, InstalledUpdateSkipsItsDownloadButTheDriverIsInstalled)
{
    // With the update reported as installed, the driver package is the one download left, so the
    // lists below have a single entry.
    probe.hotFix = true;
    t.ui.answerNext(mrYes);

    EXPECT_TRUE(DriverCheck(kit()));

    EXPECT_THAT(downloader.urls, ElementsAre("https://stahni.example/downloads/odbc/msodbcsql18_x64.msi"));
    ASSERT_EQ(runner.calls.size(), 1u);
    EXPECT_TRUE(runner.calls[0].shell);
    EXPECT_EQ(runner.calls[0].call.program, (workFolder() / "msodbcsql18.msi").string());
    EXPECT_EQ(runner.calls[0].call.commandLine, "/qb! REBOOT=ReallySuppress IACCEPTMSODBCSQLLICENSETERMS=YES");
    // The signer has to be asked about the very path that is then started, so this is the same
    // string as the program above.
    EXPECT_THAT(probe.verified, ElementsAre((workFolder() / "msodbcsql18.msi").string()));
    EXPECT_FALSE(fs::exists(workFolder())); // removed afterwards
}

TEST_F(DriverCheckTest, MissingUpdateIsFetchedAndRunQuietlyFirst)
{
    fs::create_directories(workFolder() / "old");
    test::writeFile(workFolder() / "old" / "stale.msu", "stale");
    std::vector<bool> staleWhenRun;
    // The hook looks at the disk at the moment a program starts. A look after the check would
    // prove nothing, since the whole work folder is gone by then.
    runner.onRun = [&](const ProcessCall &) { staleWhenRun.push_back(fs::exists(workFolder() / "old")); };
    t.ui.answerNext(mrYes);

    EXPECT_TRUE(DriverCheck(kit()));

    EXPECT_THAT(downloader.urls,
                ElementsAre("https://stahni.example/downloads/oledb/Win2012x64/Win2012Windows8-RT-KB2999226-x64.msu",
                            "https://stahni.example/downloads/odbc/msodbcsql18_x64.msi"));
    ASSERT_EQ(runner.calls.size(), 2u);
    EXPECT_EQ(runner.calls[0].call.program, "wusa");
    // The package is named without its folder, so the command works only together with the working
    // folder checked on the next line.
    EXPECT_EQ(runner.calls[0].call.commandLine, "KB2999226.msu /quiet");
    EXPECT_EQ(runner.calls[0].call.workingFolder, workFolder().string());
    EXPECT_THAT(staleWhenRun, ElementsAre(false, false)); // emptied before each download
    EXPECT_FALSE(fs::exists(workFolder()));
}

TEST_F(DriverCheckTest, UntrustedSignatureDeletesTheFileAndRunsNothing)
{
    // The update is fetched first because hotFix is false by default, so it is the update's
    // signature that is refused. The file has been written by then, which makes the missing work
    // folder below a real proof of the clean-up.
    probe.signature = std::unexpected(std::string("Soubor podepsal nedůvěryhodný vydavatel \"Někdo\""));
    t.ui.answerNext(mrYes);

    const auto result = DriverCheck(kit());

    ASSERT_FALSE(result);
    EXPECT_THAT(result.error(), HasSubstr("nedůvěryhodný vydavatel"));
    EXPECT_THAT(runner.calls, IsEmpty());
    EXPECT_FALSE(fs::exists(workFolder()));
    EXPECT_EQ(downloader.urls.size(), 1u); // the driver is not fetched after the update failed
}

TEST_F(DriverCheckTest, FailedDownloadRunsNothing)
{
    probe.hotFix = true;
    // On an error the fake writes no file, so there is nothing to verify or run; the empty
    // verified list shows that the check stopped at the download.
    downloader.answer = std::unexpected(std::string("Chyba při stahování: Timeout was reached"));
    t.ui.answerNext(mrYes);

    const auto result = DriverCheck(kit());

    ASSERT_FALSE(result);
    EXPECT_THAT(result.error(), HasSubstr("Timeout"));
    EXPECT_THAT(runner.calls, IsEmpty());
    EXPECT_THAT(probe.verified, IsEmpty());
    EXPECT_FALSE(fs::exists(workFolder()));
}

TEST_F(DriverCheckTest, SetupThatFailsIsReportedWithItsCode)
{
    probe.hotFix = true;
    // The runner hands this code back as a value and not as an error, so DriverCheck itself has to
    // judge it. The work folder is removed on this path too.
    runner.exitCode = 1603;
    t.ui.answerNext(mrYes);
    const auto result = DriverCheck(kit());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Instalace ovladače skončila s kódem 1603");
    EXPECT_FALSE(fs::exists(workFolder()));
}

TEST_F(DriverCheckTest, MissingDownloadHostFetchesNothing)
{
    // Replaces the fixture's settings with ones that lack the [DOWNLOAD] section. Even after a
    // yes, the missing host has to end the check before an address is built.
    writeLocal("[ODBC]\r\nDriver=ODBC Driver 18 for SQL Server\r\n");
    probe.hotFix = true;
    t.ui.answerNext(mrYes);
    const auto result = DriverCheck(kit());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Nastavení [DOWNLOAD] DownloadHost chybí");
    EXPECT_THAT(downloader.urls, IsEmpty());
}

TEST_F(DriverCheckTest, ArmHasNoPackageAndNothingIsDownloaded)
{
    // driverPackage has nothing for Arm64, so there is nothing to offer: the user is not asked and
    // the missing driver becomes the error.
    probe.facts = test::ntFacts(10, 0, true, Architecture::Arm64);
    const auto result = DriverCheck(kit());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Ovladač ODBC \"ODBC Driver 18 for SQL Server\" není nainstalován.");
    EXPECT_THAT(t.ui.messages, IsEmpty());
    EXPECT_THAT(downloader.urls, IsEmpty());
}

TEST_F(DriverCheckTest, AutomaticModesOnlyLog)
{
    // An unattended run has nobody to answer a dialog, so the check succeeds with the driver still
    // missing and the log line is the one trace of it. Both switches are tried on the same
    // fixture, which is why the message list is checked after the loop.
    for (const char *mode : {"/AUTO", "/sluzbastart"}) {
        t.ctx.state.commandLine = {mode, "heslo"};
        EXPECT_TRUE(DriverCheck(kit()));
    }
    EXPECT_THAT(t.ui.messages, IsEmpty());
    EXPECT_THAT(t.runLogTexts(), Contains("Ovladač ODBC \"ODBC Driver 18 for SQL Server\" není nainstalován."));
}

TEST_F(DriverCheckTest, WithoutInstallerTheAdministratorIsToldThePackage)
{
    // This makes installsDrivers answer false, so the check ends with an error naming the package
    // to install and makes no offer. The name depends on the driver: FreeTDS gives tdsodbc.
    probe.drivers = false;
    writeLocal("[ODBC]\r\nDriver=FreeTDS\r\n");
    probe.driverList = std::vector<std::string>{"SQLite3"};
    const auto result = DriverCheck(kit());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Ovladač ODBC \"FreeTDS\" není nainstalován. Nainstalujte balíček tdsodbc.");
    EXPECT_THAT(t.ui.messages, IsEmpty());
}

// The real unixODBC driver manager over a temporary odbcinst.ini.
class UnixOdbcDriverCheckTest : public testing::Test {
  protected:
    UnixOdbcDriverCheckTest()
    {
        const char *old = std::getenv("ODBCSYSINI");
        // The value is copied because the pointer from getenv may no longer be valid after setenv.
        // An empty optional means the variable was not set, which the destructor restores with
        // unsetenv and not with an empty value.
        if (old)
            m_saved = old;
        setenv("ODBCSYSINI", t.dir.path().c_str(), 1);
    }
    ~UnixOdbcDriverCheckTest() override
    {
        if (m_saved)
            setenv("ODBCSYSINI", m_saved->c_str(), 1);
        else
            unsetenv("ODBCSYSINI");
    }
    std::expected<void, std::string> check(const std::string &driverSetting, const std::string &registered)
    {
        // Both files are written anew on each call, so one test can try several registries in turn
        // without leftovers from the call before.
        test::writeFile(t.dir.path() / "odbcinst.ini", registered);
        test::writeFile(t.ctx.state.localSettingsPath, "[ODBC]\r\nDriver=" + driverSetting + "\r\n");
        return DriverCheck({t.ctx, inspection, runner, downloader});
    }

    test::TestContext t;
    std::unique_ptr<SystemProbe> probe = makeSystemProbe();
    // Dereferences probe while the fixture is being built, so it has to be declared after it.
    SystemInspection inspection{t.ctx, *probe};
    test::RecordingRunner runner;
    test::FakeDownloader downloader;

  private:
    std::optional<std::string> m_saved;
};

TEST_F(UnixOdbcDriverCheckTest, RegisteredDriverIsFound)
{
    EXPECT_TRUE(check("FreeTDS", "[SQLite3]\nDriver=libsqlite3odbc.so\n\n[FreeTDS]\nDriver=libtdsodbc.so\n"));
    // Semicolons and braces have a meaning in ODBC connection strings, so this name shows that the
    // setting is compared with the registered name as plain text.
    EXPECT_TRUE(check("Zuna ovladač; {x}", "[Zuna ovladač; {x}]\nDriver=libtdsodbc.so\n"));
    EXPECT_TRUE(check("", "[FreeTDS]\nDriver=libtdsodbc.so\n")); // the default driver
    EXPECT_THAT(t.ui.messages, IsEmpty());
}

TEST_F(UnixOdbcDriverCheckTest, MissingDriverNamesItsPackage)
{
    const auto result = check("FreeTDS", "[SQLite3]\nDriver=libsqlite3odbc.so\n");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Ovladač ODBC \"FreeTDS\" není nainstalován. Nainstalujte balíček tdsodbc.");
    EXPECT_THAT(downloader.urls, IsEmpty());

    // An empty registry has no drivers at all, which has to end in the same kind of error as a
    // registry that holds other drivers.
    const auto other = check("ODBC Driver 18 for SQL Server", "");
    ASSERT_FALSE(other);
    EXPECT_THAT(other.error(), HasSubstr("Nainstalujte balíček msodbcsql18."));
}

TEST_F(UnixOdbcDriverCheckTest, DriverGivenAsLibraryPathIsCheckedAsAFile)
{
    // The library is an empty file that could not be loaded, so passing shows that its existence
    // is enough. The registry is empty in both calls, so the result rests on the path alone.
    const std::string library = t.dir.file("libzuna.so");
    test::writeFile(library, "");
    EXPECT_TRUE(check(library, ""));
    EXPECT_FALSE(check(t.dir.file("chybi.so"), ""));
}

} // namespace
} // namespace zuna
