// The texts of the report mail: subject pieces, host and address parsing, header encoding.
#include "reporting/base64.h"
#include "reporting/mail_address.h"
#include "reporting/mail_subject.h"
#include "reporting/report_mail.h"
#include "reporting/smtp_send.h"

#include <gtest/gtest.h>

#include <regex>

namespace zuna::reporting {
namespace {

// One row of the subject table. localIp is used twice, for the in-house decision and as the last
// piece of the subject, so expected has to end in the same address.
struct SubjectCase {
    const char *name;
    const char *localIp;
    bool error;
    const char *expected;
};

const SubjectCase kSubjectCases[] = {
    {"InHouseWithoutError", "192.168.57.20", false,
     "Automat: Místní reinstalace Proběhla reinstalace číslo licence 123 Firma databáze zIvuz_A na serveru SRV "
     "verzí 2026.1z IP 192.168.57.20"},
    {"InHouseWithError", "192.168.57.20", true,
     "Automat: Místní reinstalace Chyba v reinstalaci. Proběhla reinstalace číslo licence 123 Firma databáze "
     "zIvuz_A na serveru SRV verzí 2026.1z IP 192.168.57.20"},
    {"CustomerWithoutError", "10.0.0.5", false,
     "Automat: Reinstalace u zákazníka Proběhla reinstalace číslo licence 123 Firma databáze zIvuz_A na serveru "
     "SRV verzí 2026.1z IP 10.0.0.5"},
    // The prefix without its dot is not the in-house network for the mail.
    {"PrefixWithoutDotIsCustomer", "10.1.192.168.57", true,
     "Automat: Reinstalace u zákazníka Chyba v reinstalaci. Proběhla reinstalace číslo licence 123 Firma databáze "
     "zIvuz_A na serveru SRV verzí 2026.1z IP 10.1.192.168.57"},
};

class SubjectTest : public testing::TestWithParam<SubjectCase> {};

TEST_P(SubjectTest, NinePiecesInOrder)
{
    const SubjectCase &c = GetParam();
    SubjectPieces pieces{inHouseAddress(c.localIp, "192.168.57", true), c.error, "123 Firma", "zIvuz_A", "SRV",
                         "2026.1", c.localIp};
    EXPECT_EQ(reportSubject(pieces), c.expected);
}

// The name of the row becomes the test name suffix, so gtest needs it unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, SubjectTest, testing::ValuesIn(kSubjectCases),
                         [](const auto &info) { return info.param.name; });

TEST(SubjectTest, LineBreaksLeaveEveryPiece)
{
    // Each of the five text pieces carries a CR, an LF or both. They are dropped without a space
    // in their place, so "db\nBcc: x@y" becomes "dbBcc: x@y" and stays inside the subject line.
    SubjectPieces pieces{false, false, "1\r\n2", "db\nBcc: x@y", "srv\r\nX-Evil: 1", "v\r", "1.2.3.4\n"};
    const std::string subject = reportSubject(pieces);
    EXPECT_EQ(subject.find_first_of("\r\n"), std::string::npos);
    EXPECT_NE(subject.find("databáze dbBcc: x@y na serveru srvX-Evil: 1 verzí vz IP 1.2.3.4"), std::string::npos);
}

// One address goes through both settings of the flag. With false the prefix may stand anywhere in
// the text, so 10.1.192.168.57 matches; with true the dot must follow it, and the same address
// fails.
TEST(InHouseAddressTest, RestChoiceTakesThePrefixWithoutItsDot)
{
    EXPECT_TRUE(inHouseAddress("10.1.192.168.57", "192.168.57", false));
    EXPECT_FALSE(inHouseAddress("10.1.192.168.57", "192.168.57", true));
    EXPECT_TRUE(inHouseAddress("192.168.57.4", "192.168.57", true));
    EXPECT_FALSE(inHouseAddress("127.0.0.1", "192.168.57", false));
}

// A null host marks a setting that must be refused, and then port and implicitTls are not looked
// at.
struct HostCase {
    const char *setting;
    const char *host; // nullptr: refused
    int port;
    bool implicitTls = false;
};

const HostCase kHostCases[] = {
    {"mail.example.cz", "mail.example.cz", 25},
    {"mail.example.cz:587", "mail.example.cz", 587},
    {"  mail.example.cz :  2525 ", "mail.example.cz", 2525},
    {"mail.example.cz:465", "mail.example.cz", 465, true},
    {" SMTPS://mail.example.cz", "mail.example.cz", 465, true},
    {"smtps://mail.example.cz:4650", "mail.example.cz", 4650, true},
    {"smtp://mail.example.cz:465", "mail.example.cz", 465, false},
    {"smtp://mail.example.cz", "mail.example.cz", 25, false},
    {"http://mail.example.cz", nullptr, 0},
    {"smtps://", nullptr, 0},
    {"smtps://mail.example.cz/", nullptr, 0},
    {"mail.example.cz:", nullptr, 0},
    {"mail.example.cz:0", nullptr, 0},
    {"mail.example.cz:65536", nullptr, 0},
    {"mail.example.cz:25x", nullptr, 0},
    {"mail.example.cz:25:26", nullptr, 0},
    {":25", nullptr, 0},
    {"user@mail.example.cz", nullptr, 0},
    {"mail.example.cz/path", nullptr, 0},
    {"mail example", nullptr, 0},
};

TEST(SmtpHostTest, HostAndOptionalPort)
{
    for (const HostCase &c : kHostCases) {
        // The rows share one test, so the trace is what names the failing setting.
        SCOPED_TRACE(c.setting);
        const auto parsed = parseSmtpHost(c.setting);
        if (!c.host) {
            EXPECT_FALSE(parsed);
            continue;
        }
        // ASSERT because the next lines dereference the result; a failure here ends the loop and
        // the later rows do not run.
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->host, c.host);
        EXPECT_EQ(parsed->port, c.port);
        EXPECT_EQ(parsed->implicitTls, c.implicitTls);
    }
}

TEST(AddressTest, CommaInsideQuotesDoesNotSeparate)
{
    // The comma in "Novák, Jan" is inside quotes and stays part of the entry, while the empty
    // entries after the last address are dropped.
    EXPECT_EQ(splitAddressList("\"Novák, Jan\" <jan@example.cz>, petr@example.cz,, "),
              (std::vector<std::string>{"\"Novák, Jan\" <jan@example.cz>", "petr@example.cz"}));
}

TEST(AddressTest, BareAddress)
{
    EXPECT_EQ(bareAddress("\"Novák, Jan\" <jan@example.cz>"), "jan@example.cz");
    EXPECT_EQ(bareAddress("  petr@example.cz "), "petr@example.cz");
    EXPECT_EQ(bareAddress("petr@example.cz (Petr)"), "petr@example.cz");
    // Angle brackets inside the quoted name do not count, so the address is taken from the pair
    // after it.
    EXPECT_EQ(bareAddress("\"a <b@c>\" <real@example.cz>"), "real@example.cz");
    // Nothing that could end the SMTP command or add one.
    EXPECT_EQ(bareAddress("a@b\r\nRCPT TO:c@d"), "");
    // Refusal is an empty string: here for a stray closing bracket, below for a space inside the
    // address and for a bracket that is not closed.
    EXPECT_EQ(bareAddress("a@b>x"), "");
    EXPECT_EQ(bareAddress("<a b@c>"), "");
    EXPECT_EQ(bareAddress("<jan@example.cz"), "");
}

TEST(HeaderEncodingTest, AsciiStaysAndOtherTextIsEncodedInWholeCharacters)
{
    EXPECT_EQ(encodedHeaderText("Automat: plain"), "Automat: plain");
    const std::string czech = "Místní reinstalace žluťoučký kůň úpěl ďábelské ódy Místní reinstalace";
    const std::string encoded = encodedHeaderText(czech);
    // regex_match has to cover the whole item, so a stray character before or after an encoded
    // word fails the test.
    const std::regex word(R"(=\?UTF-8\?B\?[A-Za-z0-9+/=]+\?=)");
    std::size_t words = 0;
    // Cuts the result at each fold, which is CR LF and a space; adding 3 to end steps over those
    // three characters to the next word.
    for (std::size_t pos = 0; pos < encoded.size();) {
        const std::size_t end = encoded.find("\r\n ", pos);
        const std::string item = encoded.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        EXPECT_TRUE(std::regex_match(item, word)) << item;
        // 75 characters is the longest encoded word RFC 2047 allows.
        EXPECT_LE(item.size(), 75u);
        ++words;
        pos = end == std::string::npos ? encoded.size() : end + 3;
    }
    // Makes sure the sample was long enough to be split, otherwise the loop would have tested a
    // single word.
    EXPECT_GT(words, 1u);
    // Text that looks like an encoded word is encoded itself.
    EXPECT_EQ(encodedHeaderText("=?UTF-8?B?QQ==?=").rfind("=?UTF-8?B?", 0), 0u);
    // The result begins like the input, so this line is what proves that it was encoded again and
    // not passed through.
    EXPECT_NE(encodedHeaderText("=?UTF-8?B?QQ==?="), "=?UTF-8?B?QQ==?=");
}

TEST(HeaderEncodingTest, InvalidUtf8IsReplaced)
{
    // The literals are split because a hex escape takes in the hex digits that follow it: without
    // the break, b would become part of \xE8. Each broken sequence becomes one U+FFFD, including
    // the lead byte cut off at the end.
    EXPECT_EQ(repairedUtf8("a\xE8" "b\xC3"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
    // The three bytes are replaced one by one, which gives three U+FFFD.
    EXPECT_EQ(repairedUtf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"); // a surrogate
    EXPECT_EQ(repairedUtf8("žluť"), "žluť");
}

TEST(MailHeaderTest, DateAndMessageId)
{
    // sys_days counts in UTC, which is why the expected date ends in +0000.
    const auto time = std::chrono::sys_days{std::chrono::year{2026} / 12 / 17} + std::chrono::hours{21} +
                      std::chrono::minutes{4} + std::chrono::seconds{5};
    EXPECT_EQ(mailDate(time), "Thu, 17 Dec 2026 21:04:05 +0000");
    const std::string id = newMessageId(time, "setup@example.cz");
    EXPECT_TRUE(std::regex_match(id, std::regex(R"(<[0-9a-f]{32}\.\d+@example\.cz>)"))) << id;
    // The same time and sender must still give another id, so the id cannot be built from these
    // two inputs alone.
    EXPECT_NE(id, newMessageId(time, "setup@example.cz"));
}

TEST(Base64Test, LinesOf76WithCrLfBetween)
{
    EXPECT_EQ(base64Encode(""), "");
    EXPECT_EQ(base64Encode("f"), "Zg==");
    EXPECT_EQ(base64Encode("fo"), "Zm8=");
    EXPECT_EQ(base64Encode("foo"), "Zm9v");
    // 57 bytes are 19 groups of three and so 76 characters. The separator stands between lines and
    // not after the last one. A byte FF gives six-bit values of 63, the character '/'.
    const std::string bytes(57 * 2, '\xFF'); // exactly two lines of 76
    EXPECT_EQ(base64Encode(bytes, 76), std::string(76, '/') + "\r\n" + std::string(76, '/'));
    const std::string more(57 * 2 + 1, '\xFF');
    // One byte more opens a third line: FF alone splits into 63 and 48, written as "/w" with two
    // padding characters.
    EXPECT_EQ(base64Encode(more, 76), std::string(76, '/') + "\r\n" + std::string(76, '/') + "\r\n/w==");
}

} // namespace
} // namespace zuna::reporting
