// Sending one mail with libcurl's SMTP client and MIME builder.
#pragma once

#include "reporting/report_settings.h"

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zuna::reporting {

struct SmtpServer {
    std::string host;
    int port = 25;
    bool implicitTls = false; // SMTPS: TLS from the first byte
};

// "host" or "host:port" split at the first ":", each part trimmed, optionally after
// "smtp://" or "smtps://" (any case). SMTPS with "smtps://" (port 465 unless given) or on
// port 465. Nullopt when the host is empty or holds characters a host name cannot have, or
// the port is not 1..65535.
std::optional<SmtpServer> parseSmtpHost(std::string_view setting);

struct SmtpLogin {
    std::string user; // empty: no login
    std::string password;
    SmtpTls tls = SmtpTls::Required;
};

struct MailAttachment {
    std::string name; // without folder
    std::string bytes;
};

// A message ready to send: addresses bare, header texts already encoded.
struct MailContent {
    std::string from;
    std::vector<std::string> recipients;
    std::string subjectHeader; // encoded header text
    std::string date;          // RFC 5322 date
    std::string messageId;     // "<...@...>"
    std::string body;          // UTF-8 text, CR LF line ends
    std::optional<MailAttachment> attachment;
};

// "smtps://host:port" or "smtp://host:port": the URL the mail goes to.
std::string smtpUrl(const SmtpServer &server);

// Sends the message: multipart/mixed with the text part (UTF-8, quoted-printable, inline)
// and the attachment (base64). Port 465 speaks SMTPS; otherwise STARTTLS as SmtpTls asks
// when there is a login. The error of a refusal or failure: libcurl's text, then the
// server's reply code when it refused ("... (odpověď serveru 535)"); not masked.
std::expected<void, std::string> sendMail(const SmtpServer &server, const SmtpLogin &login,
                                          const MailContent &content, const NetworkLimits &limits,
                                          const TlsTrust &trust);

} // namespace zuna::reporting
