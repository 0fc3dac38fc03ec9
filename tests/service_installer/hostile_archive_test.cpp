// Hostile and damaged module archives against an installed, running service: the tool fails,
// the service folder is byte for byte what it was, and the old service runs again.
#include "tests/service_installer/tool_fixture.h"

#include "service_installer/tool_run.h"
#include "tests/service_installer/raw_zip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <new>

namespace zuna::test {
namespace {

namespace fs = std::filesystem;
using services::kServiceRunning;

// Every entry below root: files with their bytes, folders and links marked.
std::map<std::string, std::string> snapshot(const fs::path &root)
{
    // Keyed by relative path and sorted, so two snapshots compare equal whatever order the file
    // system lists the entries in.
    std::map<std::string, std::string> entries;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = fs::relative(it->path(), root).string();
        // Asked first, because is_directory follows links: a link to a folder would otherwise be
        // recorded as "<folder>" and its target lost. The iterator doesn't descend into linked
        // folders, so the link to the parent in EntryThroughALink causes no loop.
        if (it->is_symlink())
            entries[name] = "<link " + fs::read_symlink(it->path()).string() + ">";
        else if (it->is_directory())
            entries[name] = "<folder>";
        else
            entries[name] = readFile(it->path());
    }
    return entries;
}

// One archive and the failure it must cause. The archive is a function, so the large bombs are
// built only when their own test runs.
struct HostileCase {
    const char *name;
    // May be null: the folder then has just the files from SetUp.
    std::function<void(const fs::path &folder)> prepare; // more old content of the folder
    std::function<std::string()> archive;                // the zipped vslibrary.dll module
    const char *lastLine;                                // how the failure line begins
    // Found by GoogleTest through the argument type; failures then show the case name instead of
    // the raw bytes of the struct.
    friend void PrintTo(const HostileCase &c, std::ostream *os) { *os << c.name; }
};

// An installed service with old files for the tool to replace. The plain TEST_F tests below use
// the same class and never call GetParam, which is valid only in TEST_P.
class HostileArchiveTest : public ToolFixture, public ::testing::TestWithParam<HostileCase> {
  protected:
    // Where the registered service lives. The runs get another path, folder, on the command line,
    // yet the tests expect the files to be replaced here.
    fs::path installed = dir.path() / "bezi";

    void SetUp() override
    {
        // Creates installed as well, so it has to come before the files are written.
        fs::create_directories(installed / "data");
        writeFile(installed / "ZUNASLUZBA.EXE", "old program");
        writeFile(installed / "vslibrary.dll", "old vslibrary");
        writeFile(installed / "libxml2.dll", "old libxml2");
        writeFile(installed / "zlib1.dll", "old zlib");
        writeFile(installed / "ZunaSluzba.ini", "[SQL]\r\nheslo=stare\r\n");
        writeFile(installed / "data" / "keep.txt", "kept");
        // Registered as running, so that each failed run has an old service to bring back.
        installService(installed, kServiceRunning);
    }
};

TEST_P(HostileArchiveTest, FolderStaysAsItWasAndTheOldServiceRunsAgain)
{
    // The case's own content is added before the snapshot and so counts as old content that must
    // survive. The snapshot in turn has to be taken before the run.
    const HostileCase &c = GetParam();
    if (c.prepare)
        c.prepare(installed);
    setModules({{"zunasluzba.exe", "MZ-new"}, {"vslibrary.dll", c.archive(), true}});
    const auto before = snapshot(installed);
    EXPECT_EQ(run(installArguments(folder)), installer::kExitFailure);
    EXPECT_EQ(snapshot(installed), before);
    // The folder named on the command line must not keep anything from the failed run either.
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_EQ(manager.services.at(kServiceName).status.dwCurrentState, kServiceRunning);
    // Stops the test here, since back() on an empty vector is undefined.
    ASSERT_FALSE(lines().empty()) << output;
    // rfind with position 0 can match only at the start, so this is a prefix test; the rest of the
    // line, such as a path, is left open.
    EXPECT_EQ(lines().back().rfind(c.lastLine, 0), 0u) << output;
}

std::string zipWith(std::vector<std::pair<std::string, std::string>> files)
{
    return ToolFixture::zipOf(files);
}

// The expected line shows where each case fails: "nahradit" when an entry can't take its place in
// the service folder, "vytvořit" when its file can't be created, EZipMaster when unpacking is
// refused. GoogleTest builds test names from the case names, so these must be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Archives, HostileArchiveTest,
    ::testing::Values(
        // The swap fails part-way: the program and the libraries are in place by then.
        HostileCase{"EntryWhereAFolderIs", nullptr,
                    [] { return zipWith({{"vslibrary.dll", "new"}, {"data", "a file"}}); },
                    "EInOutError: Nelze nahradit soubor "},
        HostileCase{"EntryBelowAFile", [](const fs::path &f) { writeFile(f / "a", "old a"); },
                    [] { return zipWith({{"vslibrary.dll", "new"}, {"a/b", "b"}}); },
                    "EInOutError: Nelze nahradit soubor "},
        HostileCase{"EntryThroughALink",
                    [](const fs::path &f) { fs::create_directory_symlink(f.parent_path(), f / "odkaz"); },
                    [] { return zipWith({{"vslibrary.dll", "new"}, {"odkaz/x.dll", "x"}}); },
                    "EInOutError: Nelze nahradit soubor "},
        HostileCase{"NameOf300Characters", nullptr,
                    [] { return zipWith({{"vslibrary.dll", "new"}, {std::string(300, 'n') + ".dll", "x"}}); },
                    "EFCreateError: Nelze vytvořit soubor "},
        HostileCase{"StagingName", nullptr,
                    [] { return zipWith({{".~zunasluzba0.tmp", "x"}, {"vslibrary.dll", "new"}}); },
                    "EFCreateError: Nelze vytvořit soubor "},
        HostileCase{"StagingFolderName", nullptr,
                    [] { return zipWith({{"vslibrary.dll", "new"}, {".~ZunaSluzba-1-0.new/ZUNASLUZBA.EXE", "x"}}); },
                    "EFCreateError: Nelze vytvořit soubor "},
        HostileCase{"ConfigurationFile", nullptr,
                    [] { return zipWith({{"vslibrary.dll", "new"}, {"zunasluzba.INI", "[SQL]\r\nheslo=x\r\n"}}); },
                    "EFCreateError: Nelze vytvořit soubor "},
        HostileCase{"Zip64EntryOf2To62Bytes", nullptr,
                    [] {
                        // The two bytes are an empty final deflate block, so the data unpack to
                        // nothing and only the declared size can break the limit. 1 << 62 doesn't
                        // fit in 32 bits, hence the zip64 flag.
                        return rawZip({"vslibrary.dll", std::string("\x03\x00", 2), 8, 0, 1ull << 62, true});
                    },
                    "EZipMaster: vslibrary.dll: vslibrary.dll: rozbalený obsah přesahuje povolenou velikost"},
        HostileCase{"BombOf512MiB", nullptr, [] { return rawZip(zeroBomb("vslibrary.dll", 512)); },
                    "EZipMaster: vslibrary.dll: vslibrary.dll: rozbalený obsah přesahuje povolenou velikost"},
        HostileCase{"BombThatDeclares1000Bytes", nullptr,
                    [] {
                        // The data still unpack to 512 MiB while the header says 1000 bytes, so a
                        // check of the declared size alone would let it through. The expected text
                        // ends after the names and leaves the reason open.
                        RawEntry bomb = zeroBomb("vslibrary.dll", 512);
                        bomb.declaredSize = 1000;
                        return rawZip(bomb);
                    },
                    "EZipMaster: vslibrary.dll: vslibrary.dll: "}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(HostileArchiveTest, ArchiveWithinTheLimitsIsInstalled)
{
    // The limits come from the settings; an archive within them passes.
    writeFile(dir.path() / "setupzuna.local.ini", "[SERVICE]\r\nModuleFileLimitMB=3\r\nModulesTotalLimitMB=5\r\n");
    // 2 MiB is below the 3 MB limit for one file, and with the few bytes of the program below the
    // 5 MB total.
    setModules({{"zunasluzba.exe", "MZ-new"}, {"vslibrary.dll", rawZip(zeroBomb("vslibrary.dll", 2)), true}});
    EXPECT_EQ(run(installArguments(folder)), installer::kExitSuccess) << output;
    EXPECT_EQ(fs::file_size(installed / "vslibrary.dll"), 2u << 20);
    // The new modules don't include this library, so a successful installation leaves no old copy
    // behind.
    EXPECT_FALSE(fs::exists(installed / "libxml2.dll"));
    // 4 MiB is 4194304 bytes, over the file limit of 3 * 1048576 = 3145728 that the message must
    // name.
    setModules({{"zunasluzba.exe", "MZ-new"}, {"vslibrary.dll", rawZip(zeroBomb("vslibrary.dll", 4)), true}});
    EXPECT_EQ(run(installArguments(folder)), installer::kExitFailure);
    EXPECT_NE(output.find("povolenou velikost 3145728 B"), std::string::npos) << output;
    // The total counts every module: two entries of 3 MiB are more than 5 MiB.
    setModules({{"zunasluzba.exe", std::string(3 << 20, 'x')},
                {"vslibrary.dll", rawZip(zeroBomb("vslibrary.dll", 3)), true}});
    EXPECT_EQ(run(installArguments(folder)), installer::kExitFailure);
    // Each module is exactly 3145728 bytes, which is not over the file limit. Together they make
    // 6291456, over 5 * 1048576 = 5242880, so the message must name the total.
    EXPECT_NE(output.find("povolenou velikost 5242880 B"), std::string::npos) << output;
    EXPECT_EQ(manager.services.at(kServiceName).status.dwCurrentState, kServiceRunning);
}

TEST_F(HostileArchiveTest, ExhaustedMemoryWhileReadingTheModulesStillRestartsTheOldService)
{
    // Only the "select *" that names vslibrary.dll throws; the statements before it work, so
    // memory runs out in the middle of reading the modules.
    sql.setStatementHook([](const FakeSqlServer::Statement &statement) {
        if (statement.sql.find("'vslibrary.dll'") != std::string::npos && statement.sql.starts_with("select *"))
            throw std::bad_alloc();
    });
    const auto before = snapshot(installed);
    // The exception must end as an exit code and not leave run().
    EXPECT_EQ(run(installArguments(folder)), installer::kExitFailure);
    EXPECT_EQ(snapshot(installed), before);
    EXPECT_EQ(manager.services.at(kServiceName).status.dwCurrentState, kServiceRunning);
    ASSERT_FALSE(lines().empty());
    EXPECT_EQ(lines().back(), "EOutOfMemory: Nedostatek paměti");
}

TEST_F(HostileArchiveTest, NewFilesThatDoNotStartAreSwappedBackForTheOldOnes)
{
    // Without a configuration file before, the one written for the new files goes too.
    fs::remove(installed / "ZunaSluzba.ini");
    // Taken after the removal, so a configuration file left behind by the run would show up as a
    // difference.
    const auto before = snapshot(installed);
    // The fake service reports that it is starting and then that it has stopped, so the wait for
    // the running state fails.
    manager.services.at(kServiceName).afterStart = {{services::kServiceStartPending, 1, 2000},
                                                    {services::kServiceStopped, 0, 0}};
    EXPECT_EQ(run(installArguments(folder)), installer::kExitFailure);
    EXPECT_EQ(snapshot(installed), before);
    const std::string path = (installed / "ZUNASLUZBA.EXE").string();
    // The whole output is compared, including the two spaces before "nelze". The new files fail to
    // start, the old ones are put back, and their start fails for the same reason.
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "Službu ZUNASluzba_DB (" + path + ")  nelze spustit",
                           "Důvod: služba nedosáhla požadovaného stavu, její stav: zastavena",
                           "Vráceny původní soubory služby ZUNASluzba_DB", "Nelze spustit službu",
                           "Důvod: služba nedosáhla požadovaného stavu, její stav: zastavena"}));
    // One start with the new files and one with the old files put back.
    EXPECT_EQ(std::count(manager.calls.begin(), manager.calls.end(), "StartService"), 2);
}

TEST_F(HostileArchiveTest, ConfigurationFileThatCannotBeWrittenPutsTheOldFilesBack)
{
    // No configuration file yet, and a folder under its temporary name: the write fails
    // after the swap, which is undone.
    fs::remove(installed / "ZunaSluzba.ini");
    // The file inside matters: a folder that isn't empty can't be cleared by a plain remove or
    // replaced by a rename. Both are in the snapshot, so the run must leave them there.
    fs::create_directory(installed / ".~ZunaSluzba.ini.tmp");
    writeFile(installed / ".~ZunaSluzba.ini.tmp" / "x", "x");
    const auto before = snapshot(installed);
    EXPECT_EQ(run(installArguments(folder)), installer::kExitFailure);
    EXPECT_EQ(snapshot(installed), before);
    // Undoing the swap is not enough; the old service must have been started again too.
    EXPECT_EQ(manager.services.at(kServiceName).status.dwCurrentState, kServiceRunning);
}

} // namespace
} // namespace zuna::test
