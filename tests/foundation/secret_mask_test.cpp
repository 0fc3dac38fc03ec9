// Password masking.
#include "foundation/secret_mask.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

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
    // A short password beside a masked one stands alone.
    {"-a-a", "-a", "**********"},
    {"xa-a", "a", "xa-*****"},
    // The whole password before the keys: cut by ';' it left the rest readable.
    {"CREATE LOGIN [z1] WITH PASSWORD = N'Ta;jne Heslo {x=1;'", "Ta;jne Heslo {x=1;",
     "CREATE LOGIN [z1] WITH PASSWORD = N'*****'"},
    {"CREATE LOGIN [z1] WITH PASSWORD = N'Ta;jne Heslo {x=1;'", "", "CREATE LOGIN [z1] WITH PASSWORD = N'*****'"},
    {"exec sp_password NULL, 'it''s', 'sa'", "it's", "exec sp_password NULL, '*****', 'sa'"},
    // A key inside another key's value is masked too (the driver may see a key there), and
    // what it opens never hides the real one.
    {"UID={a;pwd=\"};PWD={ab\"Secret9}", "", "UID={a;pwd=\"*****"},
    {"UID={a;pwd=\"};PWD={ab\"Secret9}", "ab\"Secret9", "UID={a;pwd=\"*****"},
    {"Database={x;PWD=y};PWD={z}", "", "Database={x;PWD=*****;PWD=*****"},
    // Braces: the ODBC form with } doubled and the FreeTDS form as typed.
    {"PWD={a}}b};APP=setupzuna", "a}b", "PWD=*****;APP=setupzuna"},
    {"PWD={a}b};APP=setupzuna", "a}b", "PWD=*****;APP=setupzuna"},
    {"PWD={a}b};APP=setupzuna", "", "PWD=*****;APP=setupzuna"},
    {"PWD={a}};x};APP=setupzuna", "", "PWD=*****;APP=setupzuna"},
    {"heslo a}}b a}b", "a}b", "heslo ***** *****"},
};

INSTANTIATE_TEST_SUITE_P(Cases, SecretMaskTest, testing::ValuesIn(kCases));

std::string doubled(const std::string &text, char quote)
{
    std::string out;
    for (char c : text) {
        out += c;
        if (c == quote)
            out += quote;
    }
    return out;
}

// Where a password stands in a log line, and whether the line names it by a key.
struct Place {
    const char *name;
    std::function<std::string(const std::string &)> text;
    bool keyed;
};

const std::vector<Place> &places()
{
    static const std::vector<Place> all = {
        {"odbc", [](const std::string &p) { return "Driver={FreeTDS};UID={sa};PWD={" + doubled(p, '}') + "};Database={x}"; },
         true},
        {"freetds", [](const std::string &p) { return "UID={sa};PWD={" + p + "};APP=setupzuna;TDS_Version=7.4"; }, true},
        {"oledb", [](const std::string &p) { return "Provider=MSOLEDBSQL;Password=\"" + doubled(p, '"') + "\";User ID=sa"; },
         true},
        {"nliteral",
         [](const std::string &p) {
             return "Chyba u SQL prikazu CREATE LOGIN [z1] WITH PASSWORD = N'" + doubled(p, '\'') +
                    "', CHECK_POLICY = OFF / Password validation failed.";
         },
         true},
        {"literal", [](const std::string &p) { return "exec sp_password NULL, '" + doubled(p, '\'') + "', 'sa'"; }, false},
        {"plain", [](const std::string &p) { return "Parametry /AUTO srv sa " + p + " konec"; }, false},
    };
    return all;
}

// No piece of four or more characters of the password is left, unless the line holds
// that piece anyway.
void expectNoPiece(const std::string &password, const Place &place, bool passwordKnown)
{
    const std::string text = place.text(password);
    const std::string out = maskSecrets(text, passwordKnown ? password : "");
    const std::string without = place.text("") + std::string(kMaskedSecret);
    for (std::size_t i = 0; i + 4 <= password.size(); ++i) {
        const std::string piece = password.substr(i, 4);
        if (without.find(piece) != std::string::npos)
            continue;
        ASSERT_EQ(out.find(piece), std::string::npos)
            << place.name << (passwordKnown ? "" : " (unknown)") << ": [" << text << "] -> [" << out << "]";
    }
}

const char *const kHostilePasswords[] = {
    "Ta;jne Heslo {x=1;", "it's mine", "a\"b\"cd", "x}y}}zz", "{open{", "p=q;PWD=r", "  blanks  ",
    "Příliš žluťoučký kůň", "'; DROP TABLE x; --", "}};{{ab", "ab\"Secret9", "N'abc'", "};PWD={evil",
};

TEST(SecretMaskPasswordsTest, HostilePasswordsLeaveNoPiece)
{
    for (const char *password : kHostilePasswords) {
        for (const Place &place : places())
            expectNoPiece(password, place, true);
    }
}

// Without the password at hand the keys alone must hide it, in the forms our strings take.
TEST(SecretMaskPasswordsTest, KeysHideUnknownPasswords)
{
    for (const char *password : kHostilePasswords) {
        for (const Place &place : places()) {
            const bool freeTdsCannotCarry = std::string_view(place.name) == "freetds" &&
                                            std::string_view(password).find("};") != std::string_view::npos;
            if (place.keyed && !freeTdsCannotCarry)
                expectNoPiece(password, place, false);
        }
    }
}

TEST(SecretMaskPasswordsTest, RandomPasswordsLeaveNoPiece)
{
    // No '*': pieces of the mask itself would count as found.
    static constexpr std::string_view kAlphabet = "aZ9 ;{}='\"N,-\xc4\x8d";
    std::mt19937 random(20261217);
    for (int round = 0; round < 400; ++round) {
        std::string password;
        const int length = 4 + static_cast<int>(random() % 13);
        for (int i = 0; i < length; ++i)
            password += kAlphabet[random() % kAlphabet.size()];
        for (const Place &place : places())
            expectNoPiece(password, place, true);
        if (testing::Test::HasFatalFailure())
            return;
    }
}

// Without the password, hostile values before PWD (a "};", then "X=", then a quote, an
// unclosed brace) must not hide it: connection strings as the builder makes them for the
// Microsoft driver ('}' doubled) and for FreeTDS (as typed, where it can carry them).
TEST(SecretMaskPasswordsTest, EarlierHostileValuesNeverHideAnUnknownPassword)
{
    static constexpr std::string_view kAlphabet = "aZ9 ;{}='\"N=X\xc4\x8d";
    std::mt19937 random(20261218);
    const auto randomText = [&](int shortest) {
        std::string text;
        const int length = shortest + static_cast<int>(random() % 10);
        for (int i = 0; i < length; ++i)
            text += kAlphabet[random() % kAlphabet.size()];
        return text;
    };
    // No piece of the password is left that the string does not hold anyway.
    const auto expectHidden = [](const std::function<std::string(const std::string &)> &make,
                                 const std::string &password) {
        const std::string cs = make(password);
        const std::string out = maskSecrets(cs, "");
        const std::string without = make("") + std::string(kMaskedSecret);
        for (std::size_t i = 0; i + 4 <= password.size(); ++i) {
            const std::string piece = password.substr(i, 4);
            if (without.find(piece) != std::string::npos)
                continue;
            ASSERT_EQ(out.find(piece), std::string::npos) << "[" << cs << "] -> [" << out << "]";
        }
    };
    expectHidden([](const std::string &p) { return "Driver={x};Server={a}};X=\"};UID={sa};PWD={" + p + "};"; },
                 "Secret99");
    for (int round = 0; round < 400; ++round) {
        const std::string server = randomText(0), user = randomText(0), password = randomText(4);
        expectHidden(
            [&](const std::string &p) {
                return "Driver={ODBC Driver 18 for SQL Server};Server={" + doubled(server, '}') + "};UID={" +
                       doubled(user, '}') + "};PWD={" + doubled(p, '}') + "};Database={master};APP=setupzuna";
            },
            password);
        const auto carried = [](const std::string &v) {
            const std::size_t brace = v.find('}');
            return v.find("};") == std::string::npos &&
                   (brace == std::string::npos || v.find('=', brace) == std::string::npos);
        };
        if (carried(server) && carried(user) && carried(password))
            expectHidden(
                [&](const std::string &p) {
                    return "Driver={FreeTDS};Server={" + server + "};UID={" + user + "};PWD={" + p +
                           "};Database={master};APP=setupzuna";
                },
                password);
        if (testing::Test::HasFatalFailure())
            return;
    }
}

} // namespace
} // namespace zuna
