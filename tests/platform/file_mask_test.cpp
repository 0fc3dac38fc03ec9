// File masks with * and ?.
#include "platform/file_mask.h"

#include <gtest/gtest.h>

namespace zuna {
namespace {

// Checks matchesFileMask against a table of names, masks and expected answers, with one
// parameterised test per row.
struct MaskCase {
    const char *name;
    const char *mask;
    bool matches;
};

class FileMaskTest : public testing::TestWithParam<MaskCase> {};

TEST_P(FileMaskTest, MatchesAsWindowsDoes)
{
    EXPECT_EQ(matchesFileMask(GetParam().name, GetParam().mask), GetParam().matches)
        << GetParam().name << " ~ " << GetParam().mask;
}

// "*.*" also takes names without a dot. In "abcabd" the star of "*ab?" must give up the first "ab"
// and try the second. The long row of a's has no "c", so a matcher that tried every split among
// the stars would run practically without end.
const MaskCase kMaskCases[] = {
    {"ZIVUZ_INSTAL.DAT", "*.*", true},
    {"README", "*.*", true},
    {"sub/deeper/x.bak", "*.*", true},
    {"zIvuz_Demo.bak", "*.BAK", true},
    {"zIvuz_Demo.bak.old", "*.bak", false},
    {"sub/x.bak", "*.bak", true},
    {"data", "data.*", true},
    {"data.txt", "data.*", true},
    {"database", "data.*", false},
    {"a1.txt", "a?.txt", true},
    {"a.txt", "a?.txt", false},
    {"abcabd", "*ab?", true},
    {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*c", false},
    {"", "*", true},
    {"", "?", false},
    {"x", "", false},
};

INSTANTIATE_TEST_SUITE_P(Cases, FileMaskTest, testing::ValuesIn(kMaskCases));

} // namespace
} // namespace zuna
