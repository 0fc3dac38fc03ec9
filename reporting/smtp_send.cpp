// SMTP sending over libcurl.
#include "reporting/smtp_send.h"

#include "foundation/text_util.h"
#include "reporting/curl_session.h"

#include <charconv>

namespace zuna::reporting {

namespace {

// Turns a host setting into a server address and sends one mail to it through libcurl. The parser
// decides the host, the port and whether TLS starts with the connection; the login then decides
// how strongly TLS is asked for on a plain connection. The mail itself is put together from an
// envelope, a header list and a MIME structure with a text part and an optional attachment.
// libcurl keeps only pointers to the lists and the MIME structure, so they have to live until the
// transfer has ended.
constexpr int kSmtpsPort = 465;

// CURLUSESSL_TRY goes on in plain text if the server offers no TLS, while CURLUSESSL_ALL fails
// instead. So with a user name set and tls neither Off nor Try, the password is not sent over an
// unencrypted connection.
long useSsl(const SmtpLogin &login)
{
    if (login.tls == SmtpTls::Off)
        return CURLUSESSL_NONE;
    // Without a login nothing secret travels: TLS when offered.
    if (login.user.empty() || login.tls == SmtpTls::Try)
        return CURLUSESSL_TRY;
    return CURLUSESSL_ALL;
}

// Frees the MIME structure with the handle it belongs to.
struct MimeOwner {
    curl_mime *mime = nullptr;
    // curl_mime_free accepts null, so an owner whose curl_mime_init failed needs no special case.
    ~MimeOwner() { curl_mime_free(mime); }
};

bool addTextPart(curl_mime *mime, const std::string &body)
{
    curl_mimepart *part = curl_mime_addpart(mime);
    if (!part)
        return false;
    curl_slist *headers = curl_slist_append(nullptr, "Content-Disposition: inline");
    curl_slist *more = headers ? curl_slist_append(headers, "Content-Description: Message text") : nullptr;
    // When the second append fails, curl_slist_append leaves the first list as it was, and it has
    // to be freed here. If the first append failed, headers is null and the free does nothing.
    if (!more) {
        curl_slist_free_all(headers);
        return false;
    }
    // curl_mime_data copies the body, so the part does not depend on it afterwards. The final 1 in
    // curl_mime_headers hands the list to the part, which then frees it along with the MIME
    // structure.
    return curl_mime_data(part, body.data(), body.size()) == CURLE_OK &&
           curl_mime_type(part, "text/plain; charset=UTF-8") == CURLE_OK &&
           curl_mime_encoder(part, "quoted-printable") == CURLE_OK && curl_mime_headers(part, more, 1) == CURLE_OK;
}

bool addAttachment(curl_mime *mime, const MailAttachment &attachment)
{
    curl_mimepart *part = curl_mime_addpart(mime);
    if (!part)
        return false;
    curl_slist *headers = curl_slist_append(nullptr, ("Content-Description: Attached file: " + attachment.name).c_str());
    if (!headers)
        return false;
    // The size is passed explicitly, so zero bytes in the attachment do not cut it short. Base64
    // carries the log's bytes and line ends through the mail servers unchanged.
    return curl_mime_data(part, attachment.bytes.data(), attachment.bytes.size()) == CURLE_OK &&
           curl_mime_filename(part, attachment.name.c_str()) == CURLE_OK &&
           curl_mime_type(part, "text/plain; charset=UTF-8") == CURLE_OK &&
           curl_mime_encoder(part, "base64") == CURLE_OK && curl_mime_headers(part, headers, 1) == CURLE_OK;
}

std::string joined(const std::vector<std::string> &items)
{
    std::string out;
    for (const std::string &item : items)
        out += (out.empty() ? "" : ", ") + item;
    return out;
}

// The chain stops at the first append that fails, and the caller then gives up the whole mail. Two
// recipients share one To line, as "a, b".
bool mailHeaders(CurlList &headers, const MailContent &content)
{
    return headers.append("Date: " + content.date) && headers.append("Message-ID: " + content.messageId) &&
           headers.append("From: " + content.from) && headers.append("To: " + joined(content.recipients)) &&
           headers.append("Subject: " + content.subjectHeader);
}

} // namespace

std::optional<SmtpServer> parseSmtpHost(std::string_view setting)
{
    SmtpServer server;
    setting = trimView(setting);
    const std::size_t scheme = setting.find("://");
    const bool named = scheme != std::string_view::npos;
    if (named) {
        const std::string_view name = setting.substr(0, scheme);
        if (!equalsNoCase(name, "smtp") && !equalsNoCase(name, "smtps"))
            return std::nullopt;
        server.implicitTls = equalsNoCase(name, "smtps");
        // The scheme only sets a default: smtps gives 465, which a port written in the setting
        // replaces below, and smtp keeps the port that SmtpServer starts with.
        server.port = server.implicitTls ? kSmtpsPort : server.port;
        setting.remove_prefix(scheme + 3);
    }
    const std::size_t colon = setting.find(':');
    // Without a colon, substr takes the text to its end, so the whole setting is the host.
    server.host = trim(setting.substr(0, colon));
    if (!usableUrlAuthority(server.host))
        return std::nullopt;
    if (colon == std::string_view::npos)
        return server;
    const std::string_view port = trimView(setting.substr(colon + 1));
    const auto parsed = std::from_chars(port.data(), port.data() + port.size(), server.port);
    // from_chars stops at the first character that is no digit, so comparing the end pointer
    // rejects "25x". An empty port as in "host:", a 0 and 70000 are refused as well.
    if (port.empty() || parsed.ec != std::errc() || parsed.ptr != port.data() + port.size() || server.port < 1 ||
        server.port > 65535)
        return std::nullopt;
    // A named scheme wins over the port. "host:465" therefore starts with TLS, while the same host
    // and port after an smtp scheme do not.
    if (!named)
        server.implicitTls = server.port == kSmtpsPort;
    return server;
}

std::string smtpUrl(const SmtpServer &server)
{
    const std::string scheme = server.implicitTls ? "smtps://" : "smtp://";
    return scheme + server.host + ":" + std::to_string(server.port);
}

std::expected<void, std::string> sendMail(const SmtpServer &server, const SmtpLogin &login,
                                          const MailContent &content, const NetworkLimits &limits,
                                          const TlsTrust &trust)
{
    CurlSession session(limits, trust, "smtp,smtps");
    if (!session)
        return std::unexpected("libcurl cannot start");
    CURL *curl = session.handle();
    const std::string url = smtpUrl(server);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_USE_SSL, useSsl(login));
    // The credentials are set only with a user name; a password alone is ignored, which matches
    // useSsl, where an empty user counts as no login.
    if (!login.user.empty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, login.user.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, login.password.c_str());
    }
    // These are the envelope addresses, written in angle brackets for the SMTP commands. The From
    // and To lines of the message are set separately in mailHeaders.
    const std::string from = "<" + content.from + ">";
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());

    CurlList recipients;
    for (const std::string &address : content.recipients) {
        if (!recipients.append("<" + address + ">"))
            return std::unexpected("out of memory");
    }
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients.get());

    CurlList headers;
    if (!mailHeaders(headers, content))
        return std::unexpected("out of memory");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());

    // Declared after the session and the lists, so it is destroyed before them on every return,
    // while the handle it was made from still exists.
    MimeOwner owner{curl_mime_init(curl)};
    if (!owner.mime || !addTextPart(owner.mime, content.body) ||
        (content.attachment && !addAttachment(owner.mime, *content.attachment)))
        return std::unexpected("the message cannot be built");
    curl_easy_setopt(curl, CURLOPT_MIMEPOST, owner.mime);

    // An empty text from perform means success. On failure a server reply such as 550 is added to
    // the text, whereas a last reply of 250 is left out.
    if (std::string error = session.perform(); !error.empty()) {
        // A refusal's code; a 2xx/3xx one is only the last step that went well.
        if (const long code = session.responseCode(); code >= 400)
            error += " (odpověď serveru " + std::to_string(code) + ")";
        return std::unexpected(std::move(error));
    }
    return {};
}

} // namespace zuna::reporting
