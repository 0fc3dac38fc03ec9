// The reinstall record sent to a real local HTTP server that records the requests.
#include "reporting/odesli_mail.h"
#include "reporting/report_rest.h"
#include "reporting/rest_record.h"

#include "foundation/trace_log.h"
#include "tests/reporting/report_fixture.h"
#include "tests/support/local_servers.h"
#include "tests/reporting/test_base64.h"

#include <zip.h>

#include <filesystem>
#include <optional>
#include <sstream>

namespace zuna::reporting {
namespace {

using nlohmann::json;
using test::base64Decode;
using test::FakeAnswer;
using test::readFile;
using test::ScriptServer;
using test::TempDir;

// The two operation paths serve as keys of the server's plan and as the expected paths of the
// recorded requests. Both begin with the /zuna/ that startHttp puts into base.
constexpr char kLoginPath[] = "/zuna/ZunaLoginService/LoginP";
constexpr char kStorePath[] = "/zuna/IS_MAIN/ZapisDataReinstalace";
constexpr char kToken[] = "tok.EN-123/+=abc";
// Quotes, a backslash, a semicolon, braces and a non-ASCII letter: the password must survive the
// settings file as well as the escaping in the JSON body.
const std::string kPassword = "Heslo\"\\;{}ž'x";

// One planned response. A plan maps a path to a list of these.
json answer(int status, const std::string &body, json headers = json::object())
{
    return {{"status", status}, {"body", body}, {"headers", headers}};
}

// The login's TUzivatel as an XData server writes it: more members than the token.
json userAnswer(const std::string &token)
{
    // The extra members, among them a null and a nested object, show that the reader of the login
    // answer copes with more than the token.
    const json user = {{"$id", 1},
                       {"@xdata.type", "XData.Default.TUzivatel"},
                       {"Token", token},
                       {"Jmeno", "VeridEZO"},
                       {"spravce", false},
                       {"PlatnostTokenDo", "2026-12-18T00:00:00"},
                       {"Telefon", nullptr},
                       {"Jazyk", "cs"},
                       {"EmailPotvrzen", true},
                       {"PlatnostHesla", 90},
                       {"Portal", false},
                       {"Navic", {{"a", json::array({1, 2})}}}};
    return answer(200, user.dump());
}

// Offers two ways in. record() calls sendReportRecord with settings and base directly, so the
// settings file plays no part; OdesliMail reads the file written by restSettings and chooses the
// host by the local address.
class RestTest : public test::ReportFixture {
  protected:
    RestTest()
    {
        // The column names are in mixed case although the code asks for CISLICD, so the lookup
        // ignores case. The NULL in POZN covers a column without a value.
        server.onExact("EXEC IP99_info_reinstalace",
                       FakeAnswer::table({"cislic", "NAZEV", "VERZE", "CisLicD", "POZN"},
                                         {{"12345", "Firma \"Ž\" {s;r.o.}", "2026.1", "D-9", std::nullopt}}));
        settings.restPassword = kPassword;
        // Generous limits that a local server should not reach; the test with a stalled server
        // shortens them.
        settings.limits.connectSeconds = 10;
        settings.limits.lowSpeedSeconds = 10;
        settings.limits.totalSeconds = 30;
    }

    // Writes the plan before the script starts, as the script gets its path on the command line.
    // The port is known only afterwards, so base is set last.
    void startHttp(const json &plan)
    {
        test::writeFile(out.file("plan.json"), plan.dump());
        http.emplace(ZUNA_TEST_SCRIPT_DIR, "http_recorder.py",
                     std::vector<std::string>{"--out", out.path().string(), "--plan", out.file("plan.json")});
        ASSERT_NE(http->port(), 0) << "the HTTP test server did not start";
        base = "http://127.0.0.1:" + std::to_string(http->port()) + "/zuna/";
    }
    // Each path has a single answer, yet some tests send two records; they rely on the server
    // giving the same answer again.
    void startAccepting() { startHttp({{kLoginPath, {userAnswer(kToken)}}, {kStorePath, {answer(200, R"({"value":true})")}}}); }

    void restSettings(const std::string &internal, const std::string &publicHost)
    {
        setLocalIni("[REPORT]\r\nRestHostInternal=" + internal + "\r\nRestHostPublic=" + publicHost +
                    "\r\nRestPassword=" + kPassword + "\r\n");
    }
    std::string hostOfServer() const { return "http://127.0.0.1:" + std::to_string(http->port()); }

    // True only for the outcome Sent, so both Failed and NotSent count as false.
    bool record() { return sendReportRecord(t.ctx, settings, base).outcome == DeliveryOutcome::Sent; }

    // Reads one JSON object per line. The tests take the login as the first request and the store
    // call as the second.
    std::vector<json> requests() const
    {
        std::vector<json> found;
        std::istringstream lines(readFile(out.file("requests.jsonl")));
        for (std::string line; std::getline(lines, line);)
            found.push_back(json::parse(line));
        return found;
    }
    // Names are compared exactly, so callers pass them in lower case, as the server records them.
    static std::string header(const json &request, const std::string &name)
    {
        for (const auto &h : request["headers"]) {
            if (h[0] == name)
                return h[1];
        }
        return "<missing>";
    }
    // The arguments of the store request.
    json storeArguments() const
    {
        // Expects exactly one login and one store call. A test that sends a second record must
        // delete requests.jsonl first, or the count becomes four. The empty object avoids an index
        // past the end after a failed check.
        const auto all = requests();
        EXPECT_EQ(all.size(), 2u);
        return all.size() == 2 ? json::parse(all[1]["body"].get<std::string>()) : json::object();
    }
    // The record is wrapped twice: the argument is a string holding Base64, and its decoded text
    // is JSON again.
    json storedRecord() const { return json::parse(base64Decode(storeArguments()["json"])); }
    void noSecretsLogged() const
    {
        EXPECT_FALSE(logContains(kPassword));
        EXPECT_FALSE(logContains(kToken));
        EXPECT_TRUE(t.ui.messages.empty());
    }

    ReportSettings settings;
    // Above http, so the directory is destroyed after the server object.
    TempDir out;
    std::optional<ScriptServer> http;
    std::string base;
};

TEST_F(RestTest, RecordGoesAsTwoServiceOperationCalls)
{
    startAccepting();
    test::writeFile(runLogPath(t.ctx.state), "řádek 1\r\nřádek 2\r\n");
    EXPECT_TRUE(record());
    const auto all = requests();
    ASSERT_EQ(all.size(), 2u);
    for (const auto &request : all) {
        EXPECT_EQ(request["method"], "POST");
        EXPECT_EQ(header(request, "content-type"), "application/json");
    }
    EXPECT_EQ(all[0]["path"], kLoginPath);
    EXPECT_EQ(json::parse(all[0]["body"].get<std::string>()), (json{{"UserName", "VeridEZO"}, {"Password", kPassword}}));
    // The login goes without a bearer header; the token exists only after its answer.
    EXPECT_EQ(header(all[0], "authorization"), "<missing>");
    EXPECT_EQ(all[1]["path"], kStorePath);
    EXPECT_EQ(header(all[1], "authorization"), std::string("Bearer ") + kToken);

    const json arguments = json::parse(all[1]["body"].get<std::string>());
    ASSERT_EQ(arguments.size(), 4u);
    EXPECT_EQ(arguments["cislic"], "12345");
    EXPECT_EQ(arguments["cislicD"], "D-9");
    // The log is short enough to travel in the record, so the zip argument is present but empty.
    EXPECT_EQ(arguments["zip"], "");
    ASSERT_TRUE(arguments["json"].is_string());
    // Unlike the zipped log, this Base64 has no line breaks.
    EXPECT_EQ(arguments["json"].get<std::string>().find_first_of("\r\n"), std::string::npos);
    // Compared as text to fix the indentation and the order of the members. The two licence
    // columns travel as arguments of their own and are left out of the record, and the NULL in
    // POZN becomes an empty string.
    EXPECT_EQ(base64Decode(arguments["json"]), "{\n"
                                               "  \"Reinstalace\": [\n"
                                               "    {\n"
                                               "      \"NAZEV\": \"Firma \\\"Ž\\\" {s;r.o.}\",\n"
                                               "      \"VERZE\": \"2026.1\",\n"
                                               "      \"POZN\": \"\",\n"
                                               "      \"REINSTALACE_CHYBA\": \"0\",\n"
                                               "      \"LOGREINSTALACE\": \"řádek 1\\r\\nřádek 2\\r\\n\"\n"
                                               "    }\n"
                                               "  ]\n"
                                               "}");
    noSecretsLogged();
}

TEST_F(RestTest, ErrorOfTheRunGoesAsMinusOne)
{
    startAccepting();
    t.ctx.state.FBylaChyba = true;
    EXPECT_TRUE(record());
    // The flag is sent as text: "-1" after a run with an error, "0" otherwise.
    EXPECT_EQ(storedRecord()["Reinstalace"][0]["REINSTALACE_CHYBA"], "-1");
    EXPECT_TRUE(t.ctx.state.FBylaChyba);
}

// Returns the content of the sole entry and fills name and method. On a bad archive the result is
// a text that cannot equal the log, so the caller's comparison fails and name stays empty.
std::string unzipOnlyEntry(const std::string &archive, std::string &name, zip_uint16_t &method)
{
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer. The archive string stays with the caller and has
    // to outlive the zip handle.
    zip_source_t *source = zip_source_buffer_create(archive.data(), archive.size(), 0, &error);
    zip_t *zip = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (!zip || zip_get_num_entries(zip, 0) != 1)
        return "<not one entry>";
    zip_stat_t stat;
    zip_stat_index(zip, 0, 0, &stat);
    // Copied now, because stat.name points into memory of the archive that zip_discard releases.
    name = stat.name;
    method = stat.comp_method;
    std::string bytes(stat.size, '\0');
    zip_file_t *file = zip_fopen_index(zip, 0, 0);
    zip_fread(file, bytes.data(), stat.size);
    zip_fclose(file);
    // Closes the archive without writing anything back.
    zip_discard(zip);
    return bytes;
}

TEST_F(RestTest, LogUpToFiveMebibytesGoesInlineAndOneByteMoreGoesZipped)
{
    startAccepting();
    // The limit itself still goes inline; a single byte more switches to the zip, so the two sizes
    // pin the comparison exactly.
    for (const std::uintmax_t size : {kInlineLogLimit, kInlineLogLimit + 1}) {
        SCOPED_TRACE(size);
        // storeArguments expects two requests, so those of the previous size have to go.
        std::filesystem::remove(out.file("requests.jsonl"));
        std::string log;
        // Each line carries a control character, a quote, a backslash and a line break, so the
        // inline case also tests the escaping over the whole size.
        for (std::size_t i = 0; log.size() < size; ++i)
            log += "řádek " + std::to_string(i) + " \x01\"\\\r\n";
        // The loop stops at or beyond size, so this only cuts the surplus and adds no x.
        log.resize(size, 'x');
        test::writeFile(runLogPath(t.ctx.state), log);
        ASSERT_TRUE(record());
        const json arguments = storeArguments();
        const json item = json::parse(base64Decode(arguments["json"]))["Reinstalace"][0];
        const std::string zip = arguments["zip"];
        if (size == kInlineLogLimit) {
            EXPECT_EQ(item["LOGREINSTALACE"], log);
            EXPECT_EQ(zip, "");
            continue;
        }
        // The member is absent, not empty, when the log goes in the zip argument.
        EXPECT_FALSE(item.contains("LOGREINSTALACE"));
        // CR LF after every 76 characters, none after the last line.
        std::size_t pos = 0;
        // Leaves pos at the start of the last line. A pos above 0 proves that at least one break
        // was found, and the last line must have 1 to 76 characters.
        for (std::size_t end; (end = zip.find("\r\n", pos)) != std::string::npos; pos = end + 2)
            ASSERT_EQ(end - pos, 76u);
        EXPECT_GT(pos, 0u);
        EXPECT_LE(zip.size() - pos, 76u);
        EXPECT_GT(zip.size() - pos, 0u);
        std::string name;
        zip_uint16_t method = 0;
        // Fills name and method, which the next two checks read, so it has to come first.
        EXPECT_EQ(unzipOnlyEntry(base64Decode(zip), name, method), log);
        EXPECT_EQ(name, "setupzunaA.log");
        EXPECT_EQ(method, ZIP_CM_DEFLATE);
    }
}

TEST_F(RestTest, WithoutTheRunLogTheAccumulatedLogGoesAndWithoutAnyNoLog)
{
    startAccepting();
    // The accumulated log stands in when the run log does not exist.
    test::writeFile(accumulatedLogPath(t.ctx.state), "starší běhy\r\n");
    ASSERT_TRUE(record());
    EXPECT_EQ(storedRecord()["Reinstalace"][0]["LOGREINSTALACE"], "starší běhy\r\n");

    std::filesystem::remove(out.file("requests.jsonl"));
    std::filesystem::remove(accumulatedLogPath(t.ctx.state));
    std::filesystem::remove(runLogPath(t.ctx.state)); // begun by the first record's outcome line
    // A record without any log is still stored; the member is left out and zip stays empty.
    ASSERT_TRUE(record());
    EXPECT_FALSE(storedRecord()["Reinstalace"][0].contains("LOGREINSTALACE"));
    EXPECT_EQ(storeArguments()["zip"], "");
}

struct AnswerCase {
    const char *name;
    // A function, since the redirect case needs the address of the server, and its port is not
    // known until the server runs.
    std::function<json(const std::string &server)> plan;
    // 1 when the login already fails and nothing may be stored, 2 when the store call was reached.
    std::size_t requests;
    const char *logLine;   // a line of the run log that must be there (prefix)
    bool stored;
    const char *reason; // a part of the reason in the outcome line and the run record
};

// The first two rows log in with HTTP 200 yet give no usable token: one is just spaces, the other
// has no user at all. The rows with an error status must report its number.
const AnswerCase kAnswerCases[] = {
    {"BlankToken", [](const std::string &) { return json{{kLoginPath, {userAnswer("  ")}}}; }, 1,
     "REST SERVER CONNECTION - Prihlaseni a ziskani tokenu se nezdarilo", false, "server nevydal token"},
    {"NoUser", [](const std::string &) { return json{{kLoginPath, {answer(200, "null")}}}; }, 1,
     "REST SERVER CONNECTION - Prihlaseni a ziskani tokenu se nezdarilo", false, "server nevydal token"},
    {"LoginRefused",
     [](const std::string &) {
         // The answer repeats the password, so the log and the stored reason are tested against a
         // server that sends it back.
         return json{{kLoginPath,
                      {answer(401, json{{"error", {{"code", "Unauthorized"}, {"message", "Špatné heslo " + kPassword}}}}
                                       .dump())}}};
     },
     1, "Error TFrm_srvMain.OdesliMail - info_reinstalace:HTTP 401 ", false, "HTTP 401 "},
    {"ServerError",
     [](const std::string &) {
         // Here the error page repeats the token, for the same check.
         return json{{kLoginPath, {userAnswer(kToken)}},
                     {kStorePath, {answer(500, "<html>Internal error for token " + std::string(kToken) + "</html>")}}};
     },
     2, "Error TFrm_srvMain.OdesliMail - info_reinstalace:HTTP 500 ", false, "HTTP 500 "},
    {"StoreAnswersFalse",
     [](const std::string &) {
         // HTTP 200 alone is not success; a value of false counts as a failed store.
         return json{{kLoginPath, {userAnswer(kToken)}}, {kStorePath, {answer(200, R"({"value":false})")}}};
     },
     2, "Error TFrm_srvMain.OdesliMail - REST server - ZapisDataReinstalace se neprovedl", false,
     "ZapisDataReinstalace se neprovedl"},
    {"RedirectNotFollowed",
     [](const std::string &server) {
         // /elsewhere would hand out a valid token, so following the redirect would show in the
         // number of requests and in a different reason.
         return json{{kLoginPath, {answer(302, "", {{"Location", server + "/elsewhere"}})}},
                     {"/elsewhere", {userAnswer(kToken)}}};
     },
     1, "Error TFrm_srvMain.OdesliMail - info_reinstalace:HTTP 302 ", false, "redirect not followed"},
};

class RestAnswerTest : public RestTest, public testing::WithParamInterface<AnswerCase> {};

TEST_P(RestAnswerTest, EachAnswerAsTheServerGivesIt)
{
    const AnswerCase &c = GetParam();
    // Start once to learn the port, then again with the plan that names it.
    startHttp(json::object());
    const std::string self = hostOfServer();
    http.reset();
    startHttp(c.plan(self));
    trace();
    // The local address below belongs to the in-house network, so the internal host must be
    // chosen. The public one points at a port where the recording server does not listen.
    restSettings(hostOfServer(), "http://127.0.0.1:1");
    const auto delivery = OdesliMail(t.ctx, ReportRun{"2026.1", "192.168.57.20"});
    EXPECT_EQ(delivery.recordStored, c.stored);
    EXPECT_EQ(requests().size(), c.requests);
    EXPECT_EQ(logStartingWith(c.logLine).size(), 1u) << t.runLog();
    EXPECT_TRUE(logHas("K Zapis data reinstalace"));
    const auto outcome = logStartingWith("OdesliMail - záznam na REST server neuložen: ");
    ASSERT_EQ(outcome.size(), 1u) << t.runLog();
    EXPECT_NE(outcome[0].find(c.reason), std::string::npos) << outcome[0];
    EXPECT_EQ(t.ctx.state.runRecord.rest.outcome, DeliveryOutcome::Failed);
    // The log line and the run record must give the same reason.
    EXPECT_EQ("OdesliMail - záznam na REST server neuložen: " + t.ctx.state.runRecord.rest.reason, outcome[0]);
    EXPECT_EQ(t.ctx.state.runRecord.rest.reason.find(kPassword), std::string::npos);
    // A record that could not be delivered does not turn the run into a failed one.
    EXPECT_FALSE(t.ctx.state.FBylaChyba);
    noSecretsLogged();
}

INSTANTIATE_TEST_SUITE_P(Cases, RestAnswerTest, testing::ValuesIn(kAnswerCases),
                         [](const auto &info) { return info.param.name; });

TEST_F(RestTest, TraceLinesOfARecordedRun)
{
    startAccepting();
    trace();
    // The public host can stay empty, because the in-house address does not need it.
    restSettings(hostOfServer(), "");
    EXPECT_TRUE(OdesliMail(t.ctx, ReportRun{"2026.1", "192.168.57.20"}).recordStored);
    // Each text must equal a whole log text, so the spaces at the ends of some of them count. The
    // order of the lines is not tested.
    for (const char *line : {"Z TFrm_srvMain.OdesliMail", "K TFrm_srvMain.OdesliMail", "Z Zapis data reinstalace", "Creating JSON", "JSON complete", "Z setupzunaA.log",
                             "connect setupzunaA.log ", "K setupzunaA.log", "RestServer connection",
                             "Z - REST SERVER CONNECTION ", "REST SERVER CONNECTION - Create Client",
                             "REST SERVER CONNECTION - LoginP", "REST SERVER CONNECTION - Podarilo se lognout a ziskat token",
                             "K - REST SERVER CONNECTION - Result: -1", "ZapisDataReinstalace", "Licence: 12345",
                             "LicenceD: D-9", "K Zapis data reinstalace"})
        EXPECT_TRUE(logHas(line)) << line;
    EXPECT_EQ(logStartingWith("JSON:\r\n{").size(), 1u);
    // The expected beginning stops at PWD=, and the next check makes sure that the password does
    // not follow it.
    EXPECT_EQ(logStartingWith("Adc_data connection string: Driver={FreeTDS};Server={srv};Database={zIvuz_Firma};UID={sa};PWD=").size(), 1u);
    EXPECT_FALSE(logContains("Adm1n"));
    EXPECT_TRUE(logStartingWith("Error").empty());
    EXPECT_TRUE(logHas("OdesliMail - záznam uložen na REST serveru " + hostOfServer() + "/zuna/"));
    EXPECT_EQ(t.ctx.state.runRecord.rest.outcome, DeliveryOutcome::Sent);
    noSecretsLogged();
}

// Here 10.1.192.168.57 counts as in-house, because the host choice needs no dot after the prefix,
// whereas the mail subject treats the same address as a customer's. The closed port is swapped
// between the two settings, so a wrong choice cannot store the record.
TEST_F(RestTest, HostChoiceTakesThePrefixWithoutItsDot)
{
    startAccepting();
    const std::string closed = "http://127.0.0.1:" + std::to_string(test::closedPort());
    restSettings(hostOfServer(), closed);
    EXPECT_TRUE(OdesliMail(t.ctx, ReportRun{"2026.1", "10.1.192.168.57"}).recordStored);
    restSettings(closed, hostOfServer());
    EXPECT_TRUE(OdesliMail(t.ctx, ReportRun{"2026.1", "10.0.0.5"}).recordStored);
    // Two records of two calls each.
    EXPECT_EQ(requests().size(), 4u);
}

TEST_F(RestTest, MissingProcedureOrRowSendsNothing)
{
    startAccepting();
    // Replaces the constructor's answer with a database error, which is logged as an error. The
    // empty table further down is a different outcome: NotSent, with one explanatory line.
    server.onExact("EXEC IP99_info_reinstalace",
                   FakeAnswer::error(2812, "Could not find stored procedure 'IP99_info_reinstalace'."));
    t.ctx.state.TichyRezim = false;
    EXPECT_FALSE(record());
    EXPECT_EQ(logStartingWith("Error TFrm_srvMain.OdesliMail - info_reinstalace:").size(), 1u);
    EXPECT_TRUE(logContains("Could not find stored procedure 'IP99_info_reinstalace'."));

    server.onExact("EXEC IP99_info_reinstalace", FakeAnswer::table(std::vector<std::string>{"CISLIC", "CISLICD"}, {}));
    // Taken before the call, since the failed attempt above has already written to the same log.
    const auto linesBefore = t.runLogTexts().size();
    const Delivery none = sendReportRecord(t.ctx, settings, base);
    EXPECT_EQ(none.outcome, DeliveryOutcome::NotSent);
    EXPECT_EQ(t.runLogTexts().size(), linesBefore + 1);
    EXPECT_TRUE(logHas("OdesliMail - záznam na REST server se neposílá: IP99_info_reinstalace nevrátila žádný řádek"));
    EXPECT_TRUE(requests().empty());
}

TEST_F(RestTest, RowWithoutTheLicenceColumnSendsNothing)
{
    startAccepting();
    // The row has a licence but no CISLICD column. The missing field stops the record before the
    // login, so the server sees no request.
    server.onExact("EXEC IP99_info_reinstalace", FakeAnswer::table(std::vector<std::string>{"CISLIC", "NAZEV"}, {{"1", "Firma"}}));
    EXPECT_FALSE(record());
    EXPECT_TRUE(logHas("Error TFrm_srvMain.OdesliMail - info_reinstalace:Field 'CISLICD' not found"));
    EXPECT_TRUE(requests().empty());
}

TEST_F(RestTest, StalledServerEndsTheCall)
{
    // Needs no recording server: base is pointed at the listener, and the shortened limits are
    // what ends the call. The timeout ends in the same kind of error line as other failures.
    const test::SilentListener silent;
    base = "http://127.0.0.1:" + std::to_string(silent.port()) + "/zuna/";
    settings.limits.lowSpeedSeconds = 1;
    settings.limits.totalSeconds = 2;
    EXPECT_FALSE(record());
    EXPECT_EQ(logStartingWith("Error TFrm_srvMain.OdesliMail - info_reinstalace:").size(), 1u) << t.runLog();
}

} // namespace
} // namespace zuna::reporting
