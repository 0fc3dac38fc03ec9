// Password masking.
#include "foundation/secret_mask.h"

#include <gtest/gtest.h>

namespace zuna {
namespace {

struct MaskCase {
    const char *text;
    const char *password;
    const char *expected;
};

class SecretMaskTest : public testing::TestWithParam<MaskCase> {};

TEST_P(SecretMaskTest, HidesPasswords)
{
    const MaskCase &c = GetParam();
    EXPECT_EQ(maskSecrets(c.text, c.password), c.expected);
}

constexpr MaskCase kCases[] = {
    {"Driver={FreeTDS};UID={sa};PWD={a;b}}c};Database={master}", "", "Driver={FreeTDS};UID={sa};PWD=*****;Database={master}"},
    {"User ID=sa;Password=tajne;Initial Catalog=x", "", "User ID=sa;Password=*****;Initial Catalog=x"},
    {"pwd=abc", "", "pwd=*****"},
    {"PWD={never closed", "", "PWD=*****"},
    {"exec sp_x 'Heslo123', 'Heslo123'", "Heslo123", "exec sp_x '*****', '*****'"},
    {"no secret here", "", "no secret here"},
    {"OldPassword=1", "", "OldPassword=1"},
};

INSTANTIATE_TEST_SUITE_P(Cases, SecretMaskTest, testing::ValuesIn(kCases));

} // namespace
} // namespace zuna
