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
    {"exec sp_password 'a', 'b'", "", "exec sp_password 'a', 'b'"},
    // OLE DB and SQL: quoted values are masked inside their quotes, blanks around '='.
    {"Provider=MSOLEDBSQL;Password=\"a;b\";User ID=sa", "", "Provider=MSOLEDBSQL;Password=\"*****\";User ID=sa"},
    {"CREATE LOGIN u WITH PASSWORD = 'it''s', CHECK_POLICY = OFF", "",
     "CREATE LOGIN u WITH PASSWORD = '*****', CHECK_POLICY = OFF"},
    // A plain value ends at the line end: the rest of a logged batch stays readable.
    {"select 1\r\nPWD=abc\r\nselect 2", "", "select 1\r\nPWD=*****\r\nselect 2"},
    // Special characters are plain text, not patterns.
    {"heslo a.b*c( a-b*c(", "a.b*c(", "heslo ***** a-b*c("},
    // A short password is masked only where it stands alone.
    {"Z TFrm_srvMain.FormCreate", "a", "Z TFrm_srvMain.FormCreate"},
    {"exec x 'a', a, ab", "a", "exec x '*****', *****, ab"},
    {"x1 12 1", "1", "x1 12 *****"},
    {"Z xyzw", "xyz", "Z xyzw"},
    {"Z xyzw", "xyzw", "Z *****"},
    {"prefixTajne1suffix", "Tajne1", "prefix*****suffix"},
};

INSTANTIATE_TEST_SUITE_P(Cases, SecretMaskTest, testing::ValuesIn(kCases));

} // namespace
} // namespace zuna
