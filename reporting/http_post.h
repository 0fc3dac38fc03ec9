// A JSON POST over libcurl, with the server's answer as it came.
#pragma once

#include "reporting/report_settings.h"

#include <expected>
#include <string>

namespace zuna::reporting {

struct HttpAnswer {
    long status = 0;
    std::string body;
};

// POSTs json with "Content-Type: application/json"; with a token, also the header
// "authorization: Bearer <token>". Redirects are not followed. The error text when no
// answer came (unreachable, timeout, certificate, an answer over 64 MiB).
std::expected<HttpAnswer, std::string> postJson(const std::string &url, const std::string &json,
                                                const std::string &bearerToken, const NetworkLimits &limits,
                                                const TlsTrust &trust);

} // namespace zuna::reporting
