// The reports over TLS against local servers with certificates made for the test: trusted
// through [REPORT] CaFile, refused when untrusted or under another name, and the outcome in
// the log and in the run report.
#include "reporting/odesli_mail.h"
#include "reporting/run_report.h"
#include "reporting/smtp_send.h"

#include "foundation/trace_log.h"
#include "tests/reporting/report_fixture.h"
#include "tests/reporting/test_base64.h"
#include "tests/reporting/test_certificates.h"
#include "tests/support/local_servers.h"

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace zuna::reporting {
namespace {

using nlohmann::json;
using test::FakeAnswer;
using test::readFile;
using test::ScriptServer;
using test::ServerCertificate;
using test::TempDir;
using test::TestCertificates;
using test::testCertificates;

const std::string kMailPassword = "Tajné;heslo\"x}";
const std::string kRestPassword = "Rest\"\\;{}ž'heslo";
// The planned login answer hands out this token, and the request log is later searched for it
// behind "Bearer ".
constexpr char kToken[] = "tok.EN-tls/+=xyz";

enum class Cert { Server, WrongName };
// What the CaFile setting points to. Only the first two lead to the authority that signed the
// server's certificate; the other four must end without a delivery.
enum class Trust { CaFile, RelativeCaFile, None, OtherAuthority, MissingFile, NotPem };

const ServerCertificate &certificate(Cert cert)
{
    return cert == Cert::Server ? testCertificates().server : testCertificates().wrongName;
}

// Shared ground of the mail and REST cases: it turns a trust case into a settings line and checks
// that no secret shows. The derived classes start their own server and write the settings.
class TlsReportTest : public test::ReportFixture {
  protected:
    // A fatal failure in SetUp keeps the test body from running, so a machine that cannot make
    // certificates reports this message instead of a row of TLS errors.
    void SetUp() override { ASSERT_FALSE(testCertificates().caPem.empty()) << "openssl could not make the certificates"; }

    // The [REPORT] CaFile line of a trust case.
    std::string caFileLine(Trust trust) const
    {
        // Each line ends in CR LF because the callers append it as the last line of the [REPORT]
        // section.
        switch (trust) {
        case Trust::CaFile:
            return "CaFile=" + testCertificates().caPem + "\r\n";
        // The file lies under FTemp while the setting names it without that folder, so delivery
        // shows that a relative CaFile is resolved against FTemp. The space and the Czech letters
        // put the path through the settings and the file opening as well.
        case Trust::RelativeCaFile: {
            const auto folder = std::filesystem::path(t.ctx.state.FTemp) / "certifikáty firmy";
            std::filesystem::create_directories(folder);
            // copy_file fails on an existing target, so this case can be prepared once per
            // temporary folder.
            std::filesystem::copy_file(testCertificates().caPem, folder / "autorita ž.pem");
            return "CaFile=certifikáty firmy/autorita ž.pem\r\n";
        }
        case Trust::None:
            return "";
        // A readable PEM file of a different authority: reading it succeeds and the refusal has to
        // come from checking the server's certificate.
        case Trust::OtherAuthority:
            return "CaFile=" + testCertificates().systemCaPem + "\r\n";
        // The file is never created; only its name reaches the settings.
        case Trust::MissingFile:
            return "CaFile=" + out.file("chybi.pem") + "\r\n";
        case Trust::NotPem:
            test::writeFile(out.file("ca.der"), std::string("0\x82\x01\x0a not a PEM file", 22));
            return "CaFile=" + out.file("ca.der") + "\r\n";
        }
        // Reached only by a value outside the enumerators, since every case above returns.
        return "";
    }

    // Built from the state in memory at each call, so the outcome can be checked without finishing
    // the run or reading a report file.
    json reports() const { return runReportJson(t.ctx.state)["reports"]; }

    // Neither password nor the token in the log, the run report or a message box.
    void noSecretsShown() const
    {
        const std::string report = runReportJson(t.ctx.state).dump();
        // The token is a char array and needs the conversion: all elements of the braced list must
        // have one type.
        for (const std::string &secret : {kMailPassword, kRestPassword, std::string(kToken)}) {
            EXPECT_FALSE(logContains(secret)) << secret;
            EXPECT_EQ(report.find(secret), std::string::npos) << secret;
        }
        // No message box at all may have appeared, which is stricter than looking for the secrets
        // in their texts.
        EXPECT_TRUE(t.ui.messages.empty());
    }

    // Holds what the recorder scripts write and the files made for a trust case. As a base class
    // member it outlives the server objects of the derived classes.
    TempDir out;
};

// ---- mail ----

struct MailCase {
    // Becomes part of the test's name, so it must be unique in the table and consist of letters
    // and digits.
    const char *name;
    bool implicitTls;
    Cert cert;
    Trust trust;
    const char *reason; // nullptr: delivered; else a part of the reason
};

// The English reasons are wording of libcurl, so another release of it may need other texts here;
// the Czech ones come from the program itself. Trust and name are varied separately: the WrongName
// rows use the right CaFile, so only the name can cause their failure.
const MailCase kMailCases[] = {
    {"StartTlsTrustedThroughCaFile", false, Cert::Server, Trust::CaFile, nullptr},
    {"ImplicitTlsTrustedThroughCaFile", true, Cert::Server, Trust::CaFile, nullptr},
    {"CaFileBesideTheProgram", true, Cert::Server, Trust::RelativeCaFile, nullptr},
    {"StartTlsUntrusted", false, Cert::Server, Trust::None, "SSL certificate problem"},
    {"ImplicitTlsUntrusted", true, Cert::Server, Trust::None, "SSL certificate problem"},
    {"CaFileOfAnotherAuthority", false, Cert::Server, Trust::OtherAuthority, "SSL certificate problem"},
    {"StartTlsServerNameNotInTheCertificate", false, Cert::WrongName, Trust::CaFile, "no alternative certificate subject name matches"},
    {"ImplicitTlsServerNameNotInTheCertificate", true, Cert::WrongName, Trust::CaFile, "no alternative certificate subject name matches"},
    {"CaFileMissing", true, Cert::Server, Trust::MissingFile, "chybi.pem neexistuje"},
    {"CaFileNotPem", true, Cert::Server, Trust::NotPem, "ca.der neobsahuje certifikát PEM"},
};

class TlsMailTest : public TlsReportTest, public testing::WithParamInterface<MailCase> {
  protected:
    // The answer is bound to the exact query text; changing the query in the program needs the
    // same change here. Its single value "7 Firma" is what the subject check looks for after
    // "číslo licence".
    TlsMailTest() { server.onExact("select TOP 1 CISLIC+' '+NAZEV FROM C09501I", FakeAnswer::table({"x"}, {{"7 Firma"}})); }

    void startSmtp(const MailCase &c)
    {
        // The recorder gets the same user and password that go into the settings below.
        std::vector<std::string> arguments = {"--out",  out.path().string(),   "--auth", "reporter:" + kMailPassword,
                                              "--cert", certificate(c.cert).pem, "--key", certificate(c.cert).key};
        if (c.implicitTls)
            arguments.push_back("--implicit");
        smtp.emplace(ZUNA_TEST_SCRIPT_DIR, "smtp_recorder.py", arguments);
        ASSERT_NE(smtp->port(), 0) << "the SMTP test server did not start";
        url = std::string(c.implicitTls ? "smtps://" : "smtp://") + "127.0.0.1:" + std::to_string(smtp->port());
        // MailTo holds two addresses separated by a comma and a space; the message must arrive
        // with both as separate recipients, without the space.
        setLocalIni("[REPORT]\r\nSmtpHost=" + url + "\r\nMailFrom=setup@example.cz\r\nMailTo=jan@example.cz, "
                    "petr@example.cz\r\nMailUser=reporter\r\nMailPassword=" + kMailPassword + "\r\n" +
                    caFileLine(c.trust));
    }

    // The recorder numbers its messages from 1, so this file exists as soon as one message was
    // accepted.
    bool delivered() const { return std::filesystem::exists(out.file("1.json")); }

    // Filled by startSmtp, since the arguments depend on the case, which the constructor does not
    // look at.
    std::optional<ScriptServer> smtp;
    std::string url;
};

TEST_P(TlsMailTest, DeliveredOnlyToATrustedServerUnderItsName)
{
    const MailCase &c = GetParam();
    startSmtp(c);
    // A non-ASCII letter and a line of 5000 characters, far over the 998 that a mail line may
    // have: the attachment matches only if it travels encoded.
    const std::string log = "řádek logu\r\n" + std::string(5000, 'x');
    test::writeFile(runLogPath(t.ctx.state), log);
    // Set explicitly so that the last check can show that the reports leave the flag as it was.
    t.ctx.state.TichyRezim = false;

    const bool sent = OdesliMail(t.ctx, ReportRun{"2026.1", "10.0.0.5"}).mailSent;

    // The return value and the recorder's file are compared with the same condition, so neither a
    // false success nor an unreported delivery passes.
    EXPECT_EQ(sent, c.reason == nullptr);
    EXPECT_EQ(delivered(), c.reason == nullptr);
    const std::string auth = readFile(out.file("auth.log"));
    if (!c.reason) {
        const json m = json::parse(readFile(out.file("1.json")));
        EXPECT_TRUE(m["tls"]);
        EXPECT_EQ(auth, "PLAIN tls\n") << "the login only inside TLS";
        EXPECT_EQ(m["rcpt_tos"], json::array({"jan@example.cz", "petr@example.cz"}));
        EXPECT_NE(m["subject"].get<std::string>().find("Proběhla reinstalace číslo licence 7 Firma databáze zIvuz_Firma"),
                  std::string::npos);
        // ASSERT, because the next lines index the second part.
        ASSERT_EQ(m["parts"].size(), 2u);
        EXPECT_EQ(m["parts"][1]["filename"], "setupzunaA.log");
        EXPECT_EQ(test::base64Decode(m["parts"][1]["payload_b64"]), log);
        EXPECT_EQ(readFile(out.file("1.eml")).find(kMailPassword), std::string::npos);
        // The prefix also fits the line of a failed mail, so equality with a one-element list
        // rules out a failure logged beside the success.
        EXPECT_EQ(logStartingWith("OdesliMail - mail "), std::vector<std::string>{"OdesliMail - mail odeslán: " + url});
        EXPECT_EQ(reports()["mail"], json({{"outcome", "sent"}, {"reason", nullptr}}));
    } else {
        EXPECT_EQ(auth, "") << "no login before the server is trusted";
        const auto lines = logStartingWith("OdesliMail - mail neodeslán: ");
        ASSERT_EQ(lines.size(), 1u) << t.runLog();
        EXPECT_NE(lines[0].find(c.reason), std::string::npos) << lines[0];
        EXPECT_EQ(reports()["mail"]["outcome"], "failed");
        // The log line and the run report must give the same reason; only the prefix differs.
        EXPECT_EQ("OdesliMail - mail neodeslán: " + reports()["mail"]["reason"].get<std::string>(), lines[0]);
    }
    noSecretsShown();
    EXPECT_FALSE(t.ctx.state.TichyRezim);
}

INSTANTIATE_TEST_SUITE_P(Cases, TlsMailTest, testing::ValuesIn(kMailCases),
                         [](const auto &info) { return info.param.name; });

// The library reads neither variable; trust comes from the settings only.
TEST_F(TlsReportTest, CertificateNamedOnlyInTheEnvironmentIsNotTrusted)
{
    const ServerCertificate &cert = testCertificates().server;
    const ScriptServer smtp(ZUNA_TEST_SCRIPT_DIR, "smtp_recorder.py",
                            {"--out", out.path().string(), "--cert", cert.pem, "--key", cert.key, "--implicit"});
    ASSERT_NE(smtp.port(), 0);
    // Set after the server has started, so the variables reach only this process. The authority
    // they name is the right one; heeding either variable would make the send succeed.
    setenv("CURL_CA_BUNDLE", testCertificates().caPem.c_str(), 1);
    setenv("SSL_CERT_FILE", testCertificates().caPem.c_str(), 1);
    MailContent content;
    content.from = "setup@example.cz";
    content.recipients = {"jan@example.cz"};
    const auto sent = sendMail(SmtpServer{"127.0.0.1", smtp.port(), true}, SmtpLogin{}, content, NetworkLimits{}, TlsTrust{});
    // Removed before the assertions, because a failing ASSERT returns at once and would leave the
    // variables set for later tests.
    unsetenv("CURL_CA_BUNDLE");
    unsetenv("SSL_CERT_FILE");
    // error() may be read only on a failed result, hence ASSERT.
    ASSERT_FALSE(sent);
    EXPECT_NE(sent.error().find("SSL certificate problem"), std::string::npos) << sent.error();
}

// CaFile adds to the system's store: a server signed by an authority of the system's bundle
// stays trusted.
TEST_F(TlsReportTest, SystemBundleIsKeptBesideCaFile)
{
    const TestCertificates &certs = testCertificates();
    const ServerCertificate &cert = certs.systemServer;
    const ScriptServer smtp(ZUNA_TEST_SCRIPT_DIR, "smtp_recorder.py",
                            {"--out", out.path().string(), "--cert", cert.pem, "--key", cert.key, "--implicit"});
    ASSERT_NE(smtp.port(), 0);
    MailContent content;
    content.from = "setup@example.cz";
    content.recipients = {"jan@example.cz"};
    const SmtpServer server{"127.0.0.1", smtp.port(), true};
    // Server and content stay the same, so the three sends differ only in their trust.
    const auto send = [&](const TlsTrust &trust) { return sendMail(server, SmtpLogin{}, content, NetworkLimits{}, trust); };

    // The server's certificate comes from the second file's authority. If CaFile replaced the
    // system bundle instead of adding to it, this send would fail.
    EXPECT_TRUE(send(TlsTrust{certs.caPem, certs.systemCaPem}));
    EXPECT_FALSE(send(TlsTrust{certs.caPem, ""})) << "the test's authority is not in the real system store";
    EXPECT_FALSE(send(TlsTrust{}));
    EXPECT_TRUE(std::filesystem::exists(out.file("1.json")));
    // Three sends and one numbered message: the two refused ones left nothing at the server.
    EXPECT_FALSE(std::filesystem::exists(out.file("2.json")));
}

// ---- REST record ----

struct RestCase {
    const char *name;
    Cert cert;
    Trust trust;
    const char *reason; // nullptr: stored
};

const RestCase kRestCases[] = {
    {"TrustedThroughCaFile", Cert::Server, Trust::CaFile, nullptr},
    {"Untrusted", Cert::Server, Trust::None, "SSL certificate problem"},
    {"ServerNameNotInTheCertificate", Cert::WrongName, Trust::CaFile, "no alternative certificate subject name matches"},
};

class TlsRestTest : public TlsReportTest, public testing::WithParamInterface<RestCase> {
  protected:
    TlsRestTest()
    {
        // The licence row for the reinstall record, again bound to the exact statement text.
        server.onExact("EXEC IP99_info_reinstalace",
                       FakeAnswer::table({"CISLIC", "NAZEV", "CISLICD"}, {{"12345", "Firma", "D-9"}}));
    }

    void startHttps(const RestCase &c)
    {
        // Maps each path to its list of answers. The login body is JSON text inside JSON, hence
        // the inner dump(); its Token is needed for the second call.
        const json plan = {
            {"/zuna/ZunaLoginService/LoginP", {{{"status", 200}, {"body", json({{"Token", kToken}}).dump()}}}},
            {"/zuna/IS_MAIN/ZapisDataReinstalace", {{{"status", 200}, {"body", R"({"value":true})"}}}}};
        test::writeFile(out.file("plan.json"), plan.dump());
        http.emplace(ZUNA_TEST_SCRIPT_DIR, "http_recorder.py",
                     std::vector<std::string>{"--out", out.path().string(), "--plan", out.file("plan.json"), "--cert",
                                              certificate(c.cert).pem, "--key", certificate(c.cert).key});
        ASSERT_NE(http->port(), 0) << "the HTTPS test server did not start";
        // The setting below has only scheme, host and port. The program appends /zuna/ itself, and
        // its log lines must show this full address.
        base = "https://127.0.0.1:" + std::to_string(http->port()) + "/zuna/";
        setLocalIni("[REPORT]\r\nRestHostPublic=https://127.0.0.1:" + std::to_string(http->port()) +
                    "\r\nRestPassword=" + kRestPassword + "\r\n" + caFileLine(c.trust));
    }

    std::optional<ScriptServer> http;
    std::string base;
};

TEST_P(TlsRestTest, StoredOnlyOnATrustedServerUnderItsName)
{
    const RestCase &c = GetParam();
    startHttps(c);

    const bool stored = OdesliMail(t.ctx, ReportRun{"2026.1", "10.0.0.5"}).recordStored;

    EXPECT_EQ(stored, c.reason == nullptr);
    // Without mail settings the mail is reported as not configured, and the record is still
    // attempted.
    EXPECT_EQ(reports()["mail"], json({{"outcome", "not_configured"},
                                       {"reason", "chybí [REPORT] SmtpHost, MailFrom nebo MailTo"}}));
    const std::string requests = readFile(out.file("requests.jsonl"));
    if (!c.reason) {
        // The token is known only from the login answer, so finding it in a request proves that
        // the login came first and succeeded.
        EXPECT_NE(requests.find("Bearer " + std::string(kToken)), std::string::npos) << "both calls arrived";
        EXPECT_TRUE(logHas("OdesliMail - záznam uložen na REST serveru " + base));
        EXPECT_EQ(reports()["rest"], json({{"outcome", "sent"}, {"reason", nullptr}}));
    } else {
        EXPECT_EQ(requests, "") << "nothing, not even the login, reaches an untrusted server";
        const auto lines = logStartingWith("OdesliMail - záznam na REST server neuložen: ");
        ASSERT_EQ(lines.size(), 1u) << t.runLog();
        EXPECT_NE(lines[0].find(c.reason), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(base), std::string::npos) << lines[0];
        // A failed record leaves two lines: this error line and the one with the reason checked
        // above.
        EXPECT_EQ(logStartingWith("Error TFrm_srvMain.OdesliMail - info_reinstalace:").size(), 1u);
        EXPECT_EQ(reports()["rest"]["outcome"], "failed");
        EXPECT_EQ("OdesliMail - záznam na REST server neuložen: " + reports()["rest"]["reason"].get<std::string>(),
                  lines[0]);
    }
    noSecretsShown();
}

INSTANTIATE_TEST_SUITE_P(Cases, TlsRestTest, testing::ValuesIn(kRestCases),
                         [](const auto &info) { return info.param.name; });

} // namespace
} // namespace zuna::reporting
