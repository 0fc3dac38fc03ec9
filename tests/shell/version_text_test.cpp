// The version text of the reinstall package.
#include "shell/version_text.h"

#include "foundation/setup_state.h"

#include <gtest/gtest.h>

namespace zuna {
namespace {

struct VersionCase {
    std::vector<std::string> lines;
    const char *databazeInstal;
    const char *expected;
};

class VersionTextTest : public testing::TestWithParam<VersionCase> {};

TEST_P(VersionTextTest, FromTheVersionFile)
{
    const VersionCase &c = GetParam();
    EXPECT_EQ(versionTextFromFile(c.lines, c.databazeInstal), c.expected);
}

// The stamp 202610260954 reads as year, month, day, hour and minute, giving 26.10.2026 09:54. A
// stamp that is too short is dropped while the version stays, and a file without a v: line gives
// an empty text. The last letter is V for an empty database name and S for the seminar one.
const VersionCase kVersionCases[] = {
    {{"v:2026.10.1 ; 202610260954"}, "", "v:2026.10.1 26.10.2026 09:54 V"},
    {{"v:2026.10.1 ; 202610260954"}, "zivuz_seminar.dat", "v:2026.10.1 26.10.2026 09:54 S"},
    {{"v:2026.10.1 ; 2026"}, "", "v:2026.10.1 V"},
    {{"verze 2026"}, "", ""},
    {{}, "", ""},
    {{"v:2026.10.1"}, "", "v:2026.10.1 V"},
    {{"# balíček", "v:2027.1.0 ; 202701051230", ""}, "", "v:2027.1.0 05.01.2027 12:30 V"},
};

INSTANTIATE_TEST_SUITE_P(Cases, VersionTextTest, testing::ValuesIn(kVersionCases));

TEST(VersionTextTest, NewVersionOnceTheInstallDatabaseIsKnown)
{
    SetupState state;
    state.FStringVerze = {"v:2026.10.1 ; 202610260954"};
    // With FVerzeInstal empty and FZunaStart unset, the passed version is ignored and the file's
    // text is used.
    EXPECT_EQ(versionText(state, "202611011200", ""), "v:2026.10.1 26.10.2026 09:54 V");
    state.FVerzeInstal = "01.11.2026 12:00";
    EXPECT_EQ(versionText(state, "202611011200", ""), "202611011200 ze dne 01.11.2026 12:00");
    state.FVerzeInstal.clear();
    state.FZunaStart = true;
    // FZunaStart alone selects the new form, so the empty date leaves a trailing space.
    EXPECT_EQ(versionText(state, "202611011200", ""), "202611011200 ze dne ");
}

} // namespace
} // namespace zuna
