// JSON POST over libcurl.
#include "reporting/http_post.h"

#include "reporting/curl_session.h"

namespace zuna::reporting {

namespace {

// Sends one JSON body and collects the reply in memory. postJson prepares a CurlSession and its
// options, then session.perform runs the transfer, during which libcurl hands each piece of the
// reply to collect, which appends it to answer.body. A piece that would take the body past
// 67,108,864 bytes is refused, and the caller then gets an error text instead of a cut-off body.
constexpr std::size_t kAnswerLimit = 64u * 1024 * 1024;

std::size_t collect(char *data, std::size_t size, std::size_t count, void *target)
{
    auto *body = static_cast<std::string *>(target);
    const std::size_t bytes = size * count;
    if (body->size() + bytes > kAnswerLimit)
        return 0; // ends the call with a write error
    body->append(data, bytes);
    return bytes;
}

} // namespace

std::expected<HttpAnswer, std::string> postJson(const std::string &url, const std::string &json,
                                                const std::string &bearerToken, const NetworkLimits &limits,
                                                const TlsTrust &trust)
{
    CurlSession session(limits, trust, "http,https");
    if (!session)
        return std::unexpected("libcurl cannot start");
    CURL *curl = session.handle();
    CurlList headers;
    // The empty Expect entry stops libcurl from adding its own header and waiting for a 100 reply
    // before a larger body.
    if (!headers.append("Content-Type: application/json") || !headers.append("Accept: application/json") ||
        !headers.append("Expect:") ||
        (!bearerToken.empty() && !headers.append("authorization: Bearer " + bearerToken)))
        return std::unexpected("out of memory");
    HttpAnswer answer;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    // libcurl keeps this pointer without copying, so json must stay unchanged until perform
    // returns; the explicit size lets a zero byte through.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, json.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(json.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
    if (std::string error = session.perform(); !error.empty())
        return std::unexpected(std::move(error));
    answer.status = session.responseCode();
    return answer;
}

} // namespace zuna::reporting
