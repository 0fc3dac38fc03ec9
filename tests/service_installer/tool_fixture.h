// A run of the service installer tool against the fake SQL Server and the in-memory
// service manager, with a database that carries the service's modules.
#pragma once

#include "service_installer/tool_run.h"
#include "services/in_memory_service_manager.h"
#include "tests/support/fake_sql_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_context.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace zuna::test {

struct Module {
    std::string soubor;
    std::string content;
    bool zip = false;
};

class ToolFixture {
  public:
    ToolFixture();

    // Runs the tool; output holds what it wrote.
    int run(const std::vector<std::string> &arguments, const std::string &input = "");
    std::vector<std::string> lines() const; // output lines without the build stamp

    // The database's zunasluzba.exe build and its modules (rules of the fake server).
    void setBuild(const std::string &datumCompilace);
    void setModules(const std::vector<Module> &modules);
    // An installed service of the database DB running from folder.
    void installService(const std::filesystem::path &folder, std::uint32_t state);
    std::vector<std::string> installArguments(const std::filesystem::path &folder,
                                              const std::string &password = "heslo") const;

    static std::string zipOf(const std::vector<std::pair<std::string, std::string>> &files);

    TempDir dir;
    FakeSqlServer sql;
    FixedClock clock;
    services::InMemoryServiceManager manager{[this](std::uint32_t ms) { clock.advance(std::chrono::milliseconds(ms)); }};
    std::string output;
    std::filesystem::path folder = dir.path() / "Zuna služba";
};

class ToolInstallTestBase : public ToolFixture, public ::testing::Test {};

inline constexpr const char *kServiceName = "ZUNASluzba_DB";
inline constexpr const char *kBuildQuery = "select datumcompilace from Rei_aktmoduly where SOUBOR = 'zunasluzba.exe'";
inline constexpr const char *kListQuery =
    "SELECT DATUMCOMPILACE,SOUBOR,VERZE FROM Rei_aktmoduly WHERE SOUBOR in ('libeay32.dll', 'libeetsigner.dll', "
    "'libgcc_s_dw2-1.dll', 'libcharset-1.dll', 'libwinpthread-1.dll', 'zunasluzba.exe', 'zunasluzbaInstal.exe', "
    "'ssleay32.dll', 'vslibrary.dll')";

} // namespace zuna::test
