// The launch's view of the reinstall run: which databases pass the gates unasked.
#include "shell/launch_run_parts.h"

#include "tests/support/fake_sql_server.h"
#include "tests/support/test_context.h"

#include <gtest/gtest.h>

namespace zuna {
namespace {

using test::FakeAnswer;

struct GateCase {
    const char *name;
    const char *installVersion;
    const char *currentVersion;
    const char *installEdition;
    const char *currentEdition;
    bool passes;
};

class PassesGatesTest : public testing::TestWithParam<GateCase> {};

TEST_P(PassesGatesTest, VersionOrderAndEdition)
{
    const GateCase c = GetParam();
    test::FakeSqlServer server;
    test::TestContext t(&server.factory());
    t.ctx.state.FServer = "srv";
    t.ctx.state.FJmeno = "sa";
    t.ctx.state.FPassword = "x";
    t.ctx.state.ADC_INSTAL = server.factory().create();
    t.ctx.state.ADC_INSTAL->setConnectionString(
        "Driver={FreeTDS};Server={s};Database={ZIVUZ_INSTALC};UID={sa};PWD={x}");
    ASSERT_TRUE(t.ctx.state.ADC_INSTAL->open());
    server.setResponder([c](const test::FakeSqlServer::Statement &s) -> std::optional<FakeAnswer> {
        const bool install = s.database == "ZIVUZ_INSTALC";
        if (s.sql.find("rei_aktmoduly") != std::string::npos)
            return FakeAnswer::table({"d"}, {{install ? c.installVersion : c.currentVersion}});
        if (s.sql.find("TYPVERZE") != std::string::npos)
            return FakeAnswer::table({"t"}, {{install ? c.installEdition : c.currentEdition}});
        return std::nullopt;
    });
    const LaunchRunParts parts = launchRunParts();
    EXPECT_EQ(parts.passesGates(t.ctx, "zIvuz_A"), c.passes);
    EXPECT_EQ(t.ctx.state.ADC_data->databaseName(), "zIvuz_A");
}

INSTANTIATE_TEST_SUITE_P(Cases, PassesGatesTest,
                         testing::Values(GateCase{"Newer", "202610260954", "202601010000", "", "", true},
                                         GateCase{"Same", "202610260954", "202610260954", "K", "K", true},
                                         GateCase{"NoCurrentVersion", "202610260954", "", "", "", true},
                                         GateCase{"InstallOlder", "202601010000", "202610260954", "", "", false},
                                         GateCase{"EditionsDiffer", "202610260954", "202601010000", "K", "", false}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace zuna
