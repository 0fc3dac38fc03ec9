// The report mail: subject, body, attachment and sending.
#include "reporting/report_mail.h"

#include "database/sql_helpers.h"
#include "foundation/context.h"
#include "foundation/secret_mask.h"
#include "foundation/trace_log.h"
#include "reporting/mail_address.h"
#include "reporting/mail_subject.h"
#include "reporting/rest_record.h"

#include <filesystem>
#include <random>

namespace zuna::reporting {

namespace {

// Builds the mail that reports a reinstall and hands it to sendMail. mailSettingsProblem comes
// first: it tests the settings with the same parsers that sendReportMail uses afterwards, so a
// sender and at least one recipient are there when the mail is put together. sendReportMail
// gathers the subject pieces from the shared state and the licence query, derives header, body,
// date and message id, reads the run log into memory and sends. The result comes back as a
// Delivery, with a reason when it failed.
constexpr std::string_view kLicenceQuery = "select TOP 1 CISLIC+' '+NAZEV FROM C09501I";

std::string twoDigits(unsigned value)
{
    return (value < 10 ? "0" : "") + std::to_string(value);
}

// Unusable items are dropped without a word: a@b, x y, c@d gives two recipients, because x y
// contains a blank.
std::vector<std::string> bareRecipients(std::string_view mailTo)
{
    std::vector<std::string> recipients;
    for (const std::string &item : splitAddressList(mailTo)) {
        if (std::string address = bareAddress(item); !address.empty())
            recipients.push_back(std::move(address));
    }
    return recipients;
}

// Without a data connection the licence stays empty and the mail can still go out. The pointer
// remains owned by the state.
std::string licenceText(Context &ctx)
{
    DbConnection *data = ctx.state.ADC_data.get();
    return data ? _SQLString(ctx, *data, kLicenceQuery) : std::string();
}

// Line ends as CR LF, the text valid UTF-8.
std::string mailBody(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            out += "\r\n";
            // CR LF counts as one break, a lone CR or LF as one each, so a, CR, b, CR, LF, c
            // becomes three lines.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            continue;
        }
        out += text[i];
    }
    return repairedUtf8(out);
}

std::optional<MailAttachment> runLogAttachment(const Context &ctx)
{
    const std::string file = runLogPath(ctx.state);
    auto bytes = readFileBytes(file);
    if (!bytes)
        return std::nullopt;
    // The attachment name is the file name alone, so the folder does not show in the mail.
    return MailAttachment{std::filesystem::path(file).filename().string(), std::move(*bytes)};
}

} // namespace

std::string mailDate(std::chrono::system_clock::time_point time)
{
    using namespace std::chrono;
    static constexpr const char *kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char *kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // floor rounds towards the past, so the time of day below cannot be negative even before 1970.
    const auto day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss clock{floor<seconds>(time - day)};
    // c_encoding counts from Sunday as 0 and months count from 1: Thursday is 4 and gives Thu,
    // December is 12 and takes index 11.
    return std::string(kDays[weekday{day}.c_encoding()]) + ", " + std::to_string(unsigned(date.day())) + " " +
           kMonths[unsigned(date.month()) - 1] + " " + std::to_string(int(date.year())) + " " +
           twoDigits(static_cast<unsigned>(clock.hours().count())) + ":" +
           twoDigits(static_cast<unsigned>(clock.minutes().count())) + ":" +
           twoDigits(static_cast<unsigned>(clock.seconds().count())) + " +0000";
}

std::string newMessageId(std::chrono::system_clock::time_point time, std::string_view from)
{
    std::random_device random;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id;
    // 32 hexadecimal digits of four random bits each make 128 bits, which keeps ids apart even
    // within one millisecond.
    for (int i = 0; i < 32; ++i)
        id += kHex[random() % 16];
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    const std::size_t at = from.rfind('@');
    const std::string domain = at == std::string_view::npos ? "setupzuna.invalid" : std::string(from.substr(at + 1));
    return "<" + id + "." + std::to_string(millis) + "@" + domain + ">";
}

std::string mailSettingsProblem(const ReportSettings &s)
{
    if (s.smtpHost.empty() || s.mailFrom.empty() || s.mailTo.empty())
        return "chybí [REPORT] SmtpHost, MailFrom nebo MailTo";
    if (!parseSmtpHost(s.smtpHost))
        return "neplatné [REPORT] SmtpHost";
    if (bareAddress(s.mailFrom).empty())
        return "neplatné [REPORT] MailFrom";
    if (bareRecipients(s.mailTo).empty())
        return "neplatné [REPORT] MailTo";
    return {};
}

Delivery sendReportMail(Context &ctx, const ReportSettings &settings, const std::string &verze,
                        const std::string &localIp)
{
    const SetupState &st = ctx.state;
    SubjectPieces pieces;
    pieces.inHouse = inHouseAddress(localIp, settings.inHouseNetwork, true);
    pieces.error = st.FBylaChyba;
    pieces.licence = licenceText(ctx);
    pieces.database = st.FRei_databaze;
    pieces.server = st.FServer;
    pieces.version = verze;
    pieces.localIp = localIp;
    const std::string subject = reportSubject(pieces);

    MailContent content;
    content.from = bareAddress(settings.mailFrom);
    content.recipients = bareRecipients(settings.mailTo);
    content.subjectHeader = encodedHeaderText(subject);
    const auto now = ctx.clock.wallNow();
    content.date = mailDate(now);
    content.messageId = newMessageId(now, content.from);
    content.body = mailBody(st.FBylaChyba ? subject + "\r\n" + st.FBylaChybaText : subject);
    // Read before the lines logged below, so the attached copy holds neither the subject line nor
    // the outcome.
    content.attachment = runLogAttachment(ctx);

    const SmtpServer server = parseSmtpHost(settings.smtpHost).value_or(SmtpServer{});
    const SmtpLogin login{settings.mailUser, settings.mailPassword, settings.smtpTls};
    const auto sent = sendMail(server, login, content, settings.limits, settings.trust);
    _log(ctx, subject, "0");
    const std::string url = smtpUrl(server);
    if (sent) {
        _log(ctx, "OdesliMail - mail odeslán: " + url, "0");
        return Delivery{DeliveryOutcome::Sent, {}};
    }
    // The reason goes to the log and back to the caller, so both passwords are masked first.
    const std::string reason =
        maskSecrets(maskSecrets(url + ": " + sent.error(), settings.mailPassword), st.FPassword);
    _log(ctx, "OdesliMail - mail neodeslán: " + reason, "0");
    return Delivery{DeliveryOutcome::Failed, reason};
}

} // namespace zuna::reporting
