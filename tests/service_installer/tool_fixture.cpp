// The tool's test fixture.
#include "tests/service_installer/tool_fixture.h"

#include "database/sql_quote.h"
#include "tests/platform/zip_builder.h"

#include <sstream>

namespace zuna::test {

// Prepares an install target and the fake database answers, runs the installer in-process and
// keeps its console text for the tests. The constructor registers a build and two plain modules,
// so a test replaces only the answers it cares about, before it calls run. Each run gets the
// shared fake server, service manager and clock and overwrites output, which lines reads back
// without its first line. Services in the manager carry over from one run to the next, so a second
// run sees what the first one created.
ToolFixture::ToolFixture()
{
    std::filesystem::create_directories(folder);
    setBuild("20240101 1200");
    setModules({{"zunasluzba.exe", "MZ-service"}, {"vslibrary.dll", "MZ-library"}});
}

int ToolFixture::run(const std::vector<std::string> &arguments, const std::string &input)
{
    std::istringstream in(input);
    std::ostringstream out;
    installer::ToolEnvironment env{sql.factory(), &manager, clock, dir.path().string(), {}};
    const int code = installer::runServiceInstaller(arguments, in, out, env);
    output = out.str();
    return code;
}

std::vector<std::string> ToolFixture::lines() const
{
    std::vector<std::string> out;
    std::istringstream in(output);
    std::string line;
    std::getline(in, line); // the build stamp
    while (std::getline(in, line))
        out.push_back(line);
    return out;
}

void ToolFixture::setBuild(const std::string &datumCompilace)
{
    // An empty text answers with the column but no row, so the tool meets a database without the
    // service module rather than a module with an empty date.
    if (datumCompilace.empty())
        sql.onExact(kBuildQuery, FakeAnswer::table({"datumcompilace"}, {}));
    else
        sql.onExact(kBuildQuery, FakeAnswer::table({"datumcompilace"}, {{datumCompilace}}));
}

void ToolFixture::setModules(const std::vector<Module> &modules)
{
    std::vector<DbRow> list;
    for (const Module &module : modules) {
        list.push_back({std::string("20240101"), module.soubor, std::string("1.0")});
        const std::vector<DbColumn> columns{
            {"SOUBOR", DbColumnType::Text}, {"ULOHA", DbColumnType::Bytes}, {"zip", DbColumnType::Boolean}};
        // The statement is registered as a whole text, so the two blanks after the equals sign and
        // the quoting have to equal what the tool sends. The name goes in as given, with its
        // letter case and trailing blanks.
        sql.onExact("select * from Rei_aktmoduly where SOUBOR =  " + quoteLiteral(module.soubor),
                    FakeAnswer::table(columns, {{module.soubor, module.content, std::string(module.zip ? "1" : "0")}}));
    }
    sql.onExact(kListQuery, FakeAnswer::table({"DATUMCOMPILACE", "SOUBOR", "VERZE"}, list));
}

void ToolFixture::installService(const std::filesystem::path &serviceFolder, std::uint32_t state)
{
    auto &service = manager.services[kServiceName];
    service.displayName = kServiceName;
    service.binaryPath = (serviceFolder / "ZUNASLUZBA.EXE").string();
    service.status = {state, 0, 0};
}

std::vector<std::string> ToolFixture::installArguments(const std::filesystem::path &target,
                                                       const std::string &password) const
{
    return {"/I", "DB", "srv\\SQL2017", "sa", password, target.string() + "/"};
}

std::string ToolFixture::zipOf(const std::vector<std::pair<std::string, std::string>> &files)
{
    TempDir zipDir;
    ZipBuilder builder;
    for (const auto &[name, content] : files)
        builder.file(name, content);
    const std::string path = zipDir.file("m.zip");
    builder.write(path);
    return readFile(path);
}

} // namespace zuna::test
