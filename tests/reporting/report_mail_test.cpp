// The report mail sent to a real SMTP server on 127.0.0.1 (aiosmtpd), read back as Python's
// email parser reads it.
#include "reporting/odesli_mail.h"
#include "reporting/smtp_send.h"

#include "foundation/trace_log.h"
#include "tests/reporting/report_fixture.h"
#include "tests/support/local_servers.h"
#include "tests/reporting/test_base64.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>

namespace zuna::reporting {
namespace {

using test::FakeAnswer;
using test::readFile;
using test::ScriptServer;
using test::TempDir;
using test::base64Decode;

// Registered with onExact, so it has to match the statement sent by the code character for
// character.
constexpr char kLicenceQuery[] = "select TOP 1 CISLIC+' '+NAZEV FROM C09501I";

// Ties a fake licence answer to a recording SMTP server. A test starts the server, writes the
// settings that name its port, calls send and then reads the numbered files that the server left
// in out.
class MailTest : public test::ReportFixture {
  protected:
    MailTest() { server.onExact(kLicenceQuery, FakeAnswer::table({"x"}, {{"123 Firma, s.r.o."}})); }

    // Call it before mailSettings when no host is passed, because that method reads the port from
    // smtp. The extra arguments follow --out on the script's command line.
    void startSmtp(std::vector<std::string> extra = {})
    {
        extra.insert(extra.begin(), {"--out", out.path().string()});
        smtp.emplace(ZUNA_TEST_SCRIPT_DIR, "smtp_recorder.py", extra);
        ASSERT_NE(smtp->port(), 0) << "the SMTP test server did not start";
    }

    // Settings of a mail to the test server; extra lines go into [REPORT].
    void mailSettings(const std::string &extra = "", const std::string &host = "")
    {
        // An explicit host leaves smtp untouched, so a test without a running server can pass its
        // own.
        const std::string smtpHost = host.empty() ? "127.0.0.1:" + std::to_string(smtp->port()) : host;
        // MailTo holds two recipients although it has two commas: the first comma is inside the
        // quoted name.
        setLocalIni("[REPORT]\r\nSmtpHost=" + smtpHost +
                    "\r\nMailFrom=Setup <setup@example.cz>\r\nMailTo=\"Novák, Jan\" <jan@example.cz>, "
                    "petr@example.cz\r\n" +
                    extra);
    }

    ReportDelivery send(const std::string &localIp = "10.0.0.5")
    {
        return OdesliMail(t.ctx, ReportRun{"2026.1", localIp});
    }

    // Counts upwards from 1.json and stops at the first number with no file, so it relies on
    // numbering without gaps.
    int messageCount() const
    {
        int count = 0;
        while (std::filesystem::exists(out.file(std::to_string(count + 1) + ".json")))
            ++count;
        return count;
    }
    nlohmann::json message(int n) const
    {
        return nlohmann::json::parse(readFile(out.file(std::to_string(n) + ".json")));
    }
    std::string rawMessage(int n) const { return readFile(out.file(std::to_string(n) + ".eml")); }
    // Compares the name exactly as the server recorded it and returns the first match. The
    // "<missing>" text makes a failed comparison readable.
    std::string header(const nlohmann::json &m, const std::string &name) const
    {
        for (const auto &h : m["raw_headers"]) {
            if (h[0].get<std::string>() == name)
                return h[1].get<std::string>();
        }
        return "<missing>";
    }
    // The existence of the file is the sign that a login reached the server, whether or not a mail
    // followed.
    bool authAttempted() const { return std::filesystem::exists(out.file("auth.log")); }

    // Declared before smtp, so the server object is destroyed first and its output directory after
    // it.
    TempDir out;
    std::optional<ScriptServer> smtp;
};

// Builds the subject from the fixture's database and server and the licence answer of the
// constructor, so a change to one of those has to be made here too.
std::string expectedSubject(bool inHouse, bool error, const std::string &ip)
{
    return std::string("Automat: ") + (inHouse ? "Místní reinstalace " : "Reinstalace u zákazníka ") +
           (error ? "Chyba v reinstalaci. " : "") +
           "Proběhla reinstalace číslo licence 123 Firma, s.r.o. databáze zIvuz_Firma na serveru SRV\\SQL2019 "
           "verzí 2026.1z IP " +
           ip;
}

TEST_F(MailTest, SubjectAndBodyForInHouseAndCustomerRunsWithAndWithoutError)
{
    startSmtp();
    mailSettings();
    struct Case {
        const char *ip;
        bool inHouse;
        bool error;
    };
    const Case cases[] = {{"192.168.57.20", true, false}, {"192.168.57.20", true, true},
                          {"10.0.0.5", false, false},     {"10.0.0.5", false, true}};
    // One server takes the four mails, so n grows with the loop and each send must add exactly one
    // message.
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.ip) + (c.error ? " error" : ""));
        t.ctx.state.FBylaChyba = c.error;
        t.ctx.state.FBylaChybaText = c.error ? "Chyba u SQL prikazu žluťoučký kůň" : "";
        EXPECT_TRUE(send(c.ip).mailSent);
        ASSERT_EQ(messageCount(), ++n);
        const auto m = message(n);
        const std::string subject = expectedSubject(c.inHouse, c.error, c.ip);
        EXPECT_EQ(m["subject"], subject);
        // The body repeats the subject; a run with an error adds CR LF and the error text. It is
        // compared after decoding, so the Czech letters must survive the transfer.
        EXPECT_EQ(base64Decode(m["parts"][0]["payload_b64"]),
                  c.error ? subject + "\r\nChyba u SQL prikazu žluťoučký kůň" : subject);
        EXPECT_TRUE(logHas(subject)); // logged with priority "0"
        // Sending must leave the error flag of the run as it was, in both directions.
        EXPECT_EQ(t.ctx.state.FBylaChyba, c.error);
    }
}

TEST_F(MailTest, WellFormedMessageWithTheRunLogAttached)
{
    startSmtp();
    // The spaces around host and port must be ignored on the way from the settings to the
    // connection.
    mailSettings("", "  127.0.0.1 :  " + std::to_string(smtp->port()) + " ");
    // The explicit length carries the string past the zero byte, where a plain literal would end.
    // With the invalid UTF-8 and a run of 100000 characters without a break, the log reaches the
    // server unchanged only if it is treated as binary.
    const std::string log = std::string("první řádek\r\n\0\xFF\xFE binary\r\n", 26) + std::string(100000, 'x');
    test::writeFile(runLogPath(t.ctx.state), log);
    ASSERT_TRUE(send().mailSent);
    ASSERT_EQ(messageCount(), 1);
    const auto m = message(1);
    EXPECT_EQ(m["mail_from"], "setup@example.cz");
    // The envelope takes bare addresses in the order of MailTo.
    EXPECT_EQ(m["rcpt_tos"], nlohmann::json::array({"jan@example.cz", "petr@example.cz"}));
    EXPECT_EQ(m["content_type"], "multipart/mixed");
    EXPECT_TRUE(m["defects"].empty()) << m["defects"];
    EXPECT_EQ(header(m, "From"), "setup@example.cz");
    EXPECT_EQ(header(m, "To"), "jan@example.cz, petr@example.cz");
    EXPECT_EQ(header(m, "Subject").rfind("=?UTF-8?B?", 0), 0u) << header(m, "Subject");
    EXPECT_TRUE(std::regex_match(header(m, "Date"),
                                 std::regex(R"((Mon|Tue|Wed|Thu|Fri|Sat|Sun), \d{1,2} [A-Z][a-z]{2} \d{4} \d\d:\d\d:\d\d \+0000)")))
        << header(m, "Date");
    EXPECT_TRUE(std::regex_match(header(m, "Message-ID"), std::regex(R"(<[0-9a-f]+\.\d+@example\.cz>)")));

    // ASSERT, because both parts are indexed below.
    ASSERT_EQ(m["parts"].size(), 2u);
    const auto &text = m["parts"][0];
    EXPECT_EQ(text["content_type"], "text/plain");
    EXPECT_EQ(text["charset"], "utf-8");
    EXPECT_EQ(text["disposition"], "inline");
    EXPECT_EQ(text["description"], "Message text");
    EXPECT_EQ(text["transfer_encoding"], "quoted-printable");
    const auto &file = m["parts"][1];
    EXPECT_EQ(file["disposition"], "attachment");
    EXPECT_EQ(file["filename"], "setupzunaA.log");
    EXPECT_EQ(file["description"], "Attached file: setupzunaA.log");
    EXPECT_EQ(file["transfer_encoding"], "base64");
    // Byte for byte the same log, including the zero byte and the two bytes that are not UTF-8.
    EXPECT_EQ(base64Decode(file["payload_b64"]), log);
    EXPECT_TRUE(file["defects"].empty()) << file["defects"];
}

TEST_F(MailTest, LineBreaksInServerAndDatabaseNamesAddNoHeader)
{
    startSmtp();
    mailSettings();
    t.ctx.state.FServer = "srv\r\nBcc: evil@example.cz\r\nX-Injected: 1";
    std::string longName;
    // Appends whole words until at least 600 bytes are reached, so the subject needs several
    // encoded words and no character of the name is cut in half.
    while (longName.size() < 600)
        longName += "zIvuz_Žluťoučký_kůň_";
    t.ctx.state.FRei_databaze = longName + "\nX-Database: 1";
    ASSERT_TRUE(send().mailSent);
    ASSERT_EQ(messageCount(), 1);
    const auto m = message(1);
    const std::string raw = rawMessage(1);
    // The header block ends at the first empty line. The searches below include the preceding CR
    // LF, so they find a header of its own and not the same text inside another one.
    const std::string headers = raw.substr(0, raw.find("\r\n\r\n"));
    EXPECT_EQ(headers.find("\r\nX-Injected"), std::string::npos);
    EXPECT_EQ(headers.find("\r\nX-Database"), std::string::npos);
    EXPECT_EQ(headers.find("\r\nBcc"), std::string::npos);
    EXPECT_EQ(m["rcpt_tos"].size(), 2u);
    EXPECT_TRUE(m["defects"].empty()) << m["defects"];
    // The names arrive complete with just the line breaks gone, which shows that they were joined
    // and not cut at the break.
    EXPECT_NE(m["subject"].get<std::string>().find("databáze " + longName + "X-Database: 1 na serveru srvBcc: "
                                                  "evil@example.czX-Injected: 1 verzí"),
              std::string::npos);
}

TEST_F(MailTest, WithoutTheRunLogTheMailGoesWithoutAttachment)
{
    startSmtp();
    mailSettings();
    // A log that does not exist is no reason to hold the mail back; the message then has the text
    // part alone.
    std::filesystem::remove(runLogPath(t.ctx.state));
    ASSERT_TRUE(send().mailSent);
    ASSERT_EQ(messageCount(), 1);
    ASSERT_EQ(message(1)["parts"].size(), 1u);
    EXPECT_EQ(message(1)["parts"][0]["content_type"], "text/plain");
}

// setting is appended to the [REPORT] section as a complete line. An empty one leaves the key out,
// which tests the default.
struct TlsCase {
    const char *name;
    const char *setting; // "" for the default
    bool sent;
};

// With no setting the outcome equals "required": the mail is not sent to this server. "try" and
// "off" let the login go, and the value is read without regard to case.
const TlsCase kTlsCases[] = {
    {"RequiredByDefault", "", false},
    {"Required", "SmtpTls=required\r\n", false},
    {"Try", "SmtpTls=try\r\n", true},
    {"Off", "SmtpTls=OFF\r\n", true},
};

class MailLoginTest : public MailTest, public testing::WithParamInterface<TlsCase> {};

TEST_P(MailLoginTest, LoginTravelsInClearOnlyWhenSmtpTlsAllowsIt)
{
    const TlsCase &c = GetParam();
    // The semicolon, quote, brace and accented letter have to pass unchanged through the settings
    // file to the server, which compares the login.
    const std::string password = "Tajné;heslo\"x}";
    startSmtp({"--auth", "reporter:" + password});
    mailSettings("MailUser=reporter\r\nMailPassword=" + password + "\r\n" + c.setting);
    // Switched on so that the checks for the password and for AUTH below run against the most
    // talkative log.
    trace();
    EXPECT_EQ(send().mailSent, c.sent);
    EXPECT_EQ(messageCount(), c.sent ? 1 : 0);
    EXPECT_EQ(authAttempted(), c.sent); // refused before AUTH: the login never left
    if (c.sent) {
        EXPECT_TRUE(message(1)["authenticated"]);
    }
    // Exactly one outcome line, of the kind that fits the case; the port is left off the prefix
    // because it changes from run to run.
    EXPECT_EQ(logStartingWith(c.sent ? "OdesliMail - mail odeslán: smtp://127.0.0.1:" : "OdesliMail - mail neodeslán: smtp://127.0.0.1:").size(), 1u)
        << t.runLog();
    EXPECT_FALSE(logContains(password));
    EXPECT_FALSE(logContains("AUTH"));
    EXPECT_TRUE(t.ui.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, MailLoginTest, testing::ValuesIn(kTlsCases),
                         [](const auto &info) { return info.param.name; });

// One refused recipient of two stops the mail for both, yet the REST step still runs and leaves
// its own line.
TEST_F(MailTest, RefusedRecipientIsLoggedWithTheServersReplyAndTheRestFollows)
{
    startSmtp({"--refuse", "jan@example.cz"});
    mailSettings();
    const auto delivery = send();
    EXPECT_FALSE(delivery.mailSent);
    EXPECT_EQ(messageCount(), 0);
    const auto texts = t.runLogTexts();
    // In order these are the subject, the outcome of the mail and the outcome of the REST record.
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], expectedSubject(false, false, "10.0.0.5"));
    const std::string reason = "smtp://127.0.0.1:" + std::to_string(smtp->port()) + ": ";
    EXPECT_EQ(texts[1].rfind("OdesliMail - mail neodeslán: " + reason, 0), 0u) << texts[1];
    EXPECT_NE(texts[1].find("(odpověď serveru 550)"), std::string::npos) << texts[1];
    EXPECT_EQ(t.ctx.state.runRecord.mail.outcome, DeliveryOutcome::Failed);
    // The run record keeps the same reason as the log, without the fixed beginning of the line.
    EXPECT_EQ("OdesliMail - mail neodeslán: " + t.ctx.state.runRecord.mail.reason, texts[1]);
    EXPECT_EQ(texts[2].rfind("OdesliMail - záznam na REST server se neposílá", 0), 0u) << texts[2];
    EXPECT_EQ(t.ctx.state.runRecord.rest.outcome, DeliveryOutcome::NotConfigured);
}

TEST_F(MailTest, UnreachableServerAndMissingLicenceTableShowNothingAndKeepTheRunsFlags)
{
    // Replaces the answer set by the constructor. The licence piece of the subject is then empty,
    // which leaves two spaces between "licence" and "databáze" in the text expected below.
    server.onExact(kLicenceQuery, FakeAnswer::error(208, "Invalid object name 'C09501I'."));
    mailSettings("", "127.0.0.1:" + std::to_string(test::closedPort()));
    // Set to false so that the check after the send can tell whether the flag was changed and not
    // put back.
    t.ctx.state.TichyRezim = false;
    EXPECT_FALSE(send().mailSent);
    EXPECT_TRUE(t.ui.messages.empty());
    EXPECT_FALSE(t.ctx.state.TichyRezim);
    EXPECT_FALSE(t.ctx.state.FBylaChyba);
    EXPECT_TRUE(logContains("Invalid object name 'C09501I'."));
    EXPECT_TRUE(logContains("Proběhla reinstalace číslo licence  databáze zIvuz_Firma"));
    EXPECT_EQ(logStartingWith("OdesliMail - mail neodeslán: smtp://127.0.0.1:").size(), 1u);
    EXPECT_EQ(logStartingWith("OdesliMail - záznam na REST server se neposílá").size(), 1u);
}

TEST_F(MailTest, MissingSettingsSkipTheMailWithOneLine)
{
    // Only the host is given. One absent value is enough to skip the mail, and the log line names
    // the three keys together.
    setLocalIni("[REPORT]\r\nSmtpHost=127.0.0.1\r\n");
    EXPECT_FALSE(send().mailSent);
    EXPECT_EQ(logStartingWith("OdesliMail - mail se neposílá: chybí [REPORT] SmtpHost, MailFrom nebo MailTo"),
              std::vector<std::string>{"OdesliMail - mail se neposílá: chybí [REPORT] SmtpHost, MailFrom nebo MailTo"});
    EXPECT_EQ(logStartingWith("OdesliMail - záznam na REST server se neposílá").size(), 1u);
    // The two lines are the ones checked above, so a skipped mail does not log its subject either.
    EXPECT_EQ(t.runLogTexts().size(), 2u);
    EXPECT_EQ(t.ctx.state.runRecord.mail.outcome, DeliveryOutcome::NotConfigured);
    EXPECT_EQ(t.ctx.state.runRecord.mail.reason, "chybí [REPORT] SmtpHost, MailFrom nebo MailTo");
}

// The listener gives the client nothing to work with, so just the limits can end the call. They
// are cut to one second of low speed and two seconds in total to keep the test short.
TEST(SmtpSendTest, StalledServerEndsTheSend)
{
    const test::SilentListener silent;
    NetworkLimits limits;
    limits.lowSpeedSeconds = 1;
    limits.totalSeconds = 2;
    MailContent content;
    content.from = "setup@example.cz";
    content.recipients = {"jan@example.cz"};
    const auto sent = sendMail(SmtpServer{"127.0.0.1", silent.port()}, SmtpLogin{}, content, limits, TlsTrust{});
    EXPECT_FALSE(sent);
}

} // namespace
} // namespace zuna::reporting
