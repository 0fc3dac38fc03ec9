// Placeholders of a batch: their values, their order and their case rules.
#include "database/script_placeholders.h"

#include "foundation/setup_state.h"

#include <gtest/gtest.h>

namespace zuna {
namespace {

struct PlaceholderCase {
    // Becomes part of the test's name, so it has to be unique and made of letters and digits.
    const char *name;
    const char *batch;
    const char *expected;
};

const PlaceholderCase kCases[] = {
    {"InstallDatabaseGetsTwoDots", "select * from /*%ZIVUZ_INSTAL%*/REI_TABULKY\r\n",
     "select * from ZIVUZ_INSTALC..REI_TABULKY\r\n"},
    {"InstallDatabaseExactCaseOnly", "/*%zivuz_instal%*/T", "/*%zivuz_instal%*/T"},
    {"EveryOccurrenceIsReplaced", "/*%R_%*/T1 join /*%R_%*/T2", "R_T1 join R_T2"},
    {"PrefixExactCaseOnly", "/*%r_%*/T1", "/*%r_%*/T1"},
    {"LoginAnyCase", "%$Jmeno% %$JMENO% %$jmeno%", "admin admin admin"},
    {"PasswordAnyCase", "PASSWORD='%$heslo%'", "PASSWORD='Ta;jne'"},
    {"ServerAnyCase", "exec sp_addlinkedserver '%$SqlServer%'", "exec sp_addlinkedserver 'srv\\SQL2017'"},
    {"PercentSignsOfLikePatternsStay", "where a like '%x%' and b like '%$'", "where a like '%x%' and b like '%$'"},
    {"NoPlaceholder", "create procedure p as select 1\r\n", "create procedure p as select 1\r\n"},
    {"AllTogether", "/*%ZIVUZ_INSTAL%*//*%R_%*/A %$JMENO%@%$SQLSERVER%", "ZIVUZ_INSTALC..R_A admin@srv\\SQL2017"},
};

class ScriptPlaceholdersTest : public testing::TestWithParam<PlaceholderCase> {};

TEST_P(ScriptPlaceholdersTest, Substitutes)
{
    SetupState state;
    state.FNAZEVINSTAL = "ZIVUZ_INSTALC";
    state.FJmeno = "admin";
    // The semicolon here and the backslash in the server name show that values go in as they are,
    // without quoting or escaping.
    state.FPassword = "Ta;jne";
    state.FServer = "srv\\SQL2017";
    // A copy of its own, because the placeholders are replaced in place.
    std::string batch = GetParam().batch;
    substitutePlaceholders(batch, state);
    EXPECT_EQ(batch, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(ScriptPlaceholders, ScriptPlaceholdersTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<PlaceholderCase> &info) { return info.param.name; });

TEST(ScriptPlaceholdersTest, InstallDatabaseNameIsReplacedBeforeTheLogin)
{
    // The fixed order: a placeholder brought in by an earlier value is filled in later.
    SetupState state;
    // First the install database goes in, giving "DB_%$Jmeno%..T", then the login, giving
    // "DB_admin..T". With the login first, its placeholder would stay in the result.
    state.FNAZEVINSTAL = "DB_%$Jmeno%";
    state.FJmeno = "admin";
    std::string batch = "/*%ZIVUZ_INSTAL%*/T";
    substitutePlaceholders(batch, state);
    EXPECT_EQ(batch, "DB_admin..T");
}

} // namespace
} // namespace zuna
