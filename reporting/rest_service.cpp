// Service operations of the REST server over HTTP.
#include "reporting/rest_service.h"

#include "foundation/secret_mask.h"
#include "foundation/text_util.h"
#include "foundation/trace_log.h"
#include "reporting/curl_session.h"
#include "reporting/http_post.h"

#include <nlohmann/json.hpp>

namespace zuna::reporting {

namespace {

using nlohmann::ordered_json;

// Signs in to the REST server and sends it the reinstall record, each as a JSON POST made through
// one shared call method. The sign-in has to come first: it stores the token that later calls pass
// on, and the record is refused locally without it. Transport errors, bad statuses and unexpected
// answers become error text, with the password and the current token masked wherever server or
// address text goes into it. JSON is parsed without exceptions, so a malformed answer is handled
// as a value of the wrong type.
constexpr std::string_view kLoginUser = "VeridEZO";
constexpr std::string_view kDefaultPort = "56881";
constexpr std::size_t kBodyExcerpt = 300;

// The last colon marks a port only when it stands after a closing bracket, since an IPv6 address
// has colons of its own: "[::1]" has no port, "[::1]:8080" has one.
bool hasPort(std::string_view authority)
{
    const std::size_t bracket = authority.rfind(']');
    const std::size_t colon = authority.rfind(':');
    return colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket);
}

std::string dumped(const ordered_json &value)
{
    return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

// What the server said about an error: XData's {"error":{"message":...}} or the start of
// the body, on one line.
std::string errorDetail(const std::string &body)
{
    // With exceptions off, a body that is not JSON parses to a discarded value. That is no object,
    // so control falls through to the excerpt.
    const auto parsed = nlohmann::json::parse(body, nullptr, false);
    if (parsed.is_object() && parsed.contains("error") && parsed["error"].is_object()) {
        const auto &error = parsed["error"];
        if (error.contains("message") && error["message"].is_string())
            return error["message"].get<std::string>();
    }
    std::string excerpt = body.substr(0, kBodyExcerpt);
    for (char &c : excerpt) {
        if (c == '\r' || c == '\n')
            c = ' ';
    }
    return excerpt;
}

std::string statusError(const std::string &url, const HttpAnswer &answer)
{
    const std::string prefix = "HTTP " + std::to_string(answer.status) + " " + url;
    // A redirect gets a fixed text because its body is not looked at: status 302 ends in "redirect
    // not followed", while 500 ends in what errorDetail finds in the body.
    if (answer.status >= 300 && answer.status < 400)
        return prefix + ": redirect not followed";
    return prefix + ": " + errorDetail(answer.body);
}

// The token of a login answer; "" when the answer holds none that a header can carry.
std::string tokenOf(const nlohmann::json &user)
{
    if (!user.is_object() || !user.contains("Token") || !user["Token"].is_string())
        return {};
    std::string token = trim(user["Token"].get<std::string>());
    for (const char c : token) {
        // The cast matters where char is signed: a byte such as 0xC3 would be negative there and
        // count as a control character. A line break inside the token would end the header early,
        // so such a token is dropped whole.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return {};
    }
    return token;
}

} // namespace

std::optional<std::string> restBaseAddress(std::string_view hostSetting)
{
    std::string_view rest = trimView(hostSetting);
    std::string scheme = "http";
    // Without "://" the whole setting is the authority and the scheme stays http. The scheme is
    // lowered before it is compared, so "HTTPS" is accepted too.
    if (const std::size_t sep = rest.find("://"); sep != std::string_view::npos) {
        scheme = toLower(rest.substr(0, sep));
        rest.remove_prefix(sep + 3);
    }
    // Trailing slashes go before the check and before the port is added; otherwise "srv/" would
    // get its port after the slash. As it is, "srv/" becomes host srv with port 56881 and the path
    // "/zuna/".
    while (!rest.empty() && rest.back() == '/')
        rest.remove_suffix(1);
    if ((scheme != "http" && scheme != "https") || !usableUrlAuthority(rest))
        return std::nullopt;
    std::string base = scheme + "://" + std::string(rest);
    if (!hasPort(rest))
        base += ":" + std::string(kDefaultPort);
    return base + "/zuna/";
}

RestServer::RestServer(Context &ctx, std::string baseAddress, std::string password, NetworkLimits limits,
                       TlsTrust trust)
    : m_ctx(ctx), m_base(std::move(baseAddress)), m_password(std::move(password)), m_limits(limits),
      m_trust(std::move(trust))
{
}

// Before sign-in there is no token, so only the password is masked. Text that leaves this class
// with server or address content in it has to pass through here.
std::string RestServer::masked(std::string_view text) const
{
    std::string out = maskSecrets(text, m_password);
    return m_user ? maskSecrets(out, m_user->Token) : out;
}

// Gives the body of a 2xx answer and turns everything else into masked error text. It does not
// check the connection state itself, because the login uses it too, with an empty token.
std::expected<std::string, std::string> RestServer::call(const std::string &route, const std::string &operation,
                                                         const std::string &parameters)
{
    const std::string url = m_base + route + "/" + operation;
    const std::string token = m_user ? m_user->Token : std::string();
    auto answer = postJson(url, parameters, token, m_limits, m_trust);
    if (!answer)
        return std::unexpected(masked(answer.error() + " (" + url + ")"));
    if (answer->status < 200 || answer->status >= 300)
        return std::unexpected(masked(statusError(url, *answer)));
    return std::move(answer->body);
}

std::expected<bool, std::string> RestServer::RESTServerConnection()
{
    _log(m_ctx, "Z - REST SERVER CONNECTION ", "9");
    // Drops the token of an earlier sign-in, so that the login request goes out without one and a
    // failed login cannot leave the old user in place.
    RESTServerDisconnect();
    _log(m_ctx, "REST SERVER CONNECTION - Create Client", "9");
    m_client = true;
    ordered_json login = ordered_json::object();
    login["UserName"] = kLoginUser;
    login["Password"] = m_password;
    auto answer = call("ZunaLoginService", "LoginP", dumped(login));
    // An error here means that the request failed or was answered outside 2xx. An accepted answer
    // without a usable token is the other case and returns false further down.
    if (!answer)
        return std::unexpected(answer.error());
    // Members the user type does not have ($id, @xdata.type, ...) are ignored.
    const std::string token = tokenOf(nlohmann::json::parse(*answer, nullptr, false));
    _log(m_ctx, "REST SERVER CONNECTION - LoginP", "9");
    if (token.empty()) {
        _log(m_ctx, "REST SERVER CONNECTION - Prihlaseni a ziskani tokenu se nezdarilo", "9");
        RESTServerDisconnect();
        return false;
    }
    m_user = TUzivatel{token};
    _log(m_ctx, "REST SERVER CONNECTION - Podarilo se lognout a ziskat token", "9");
    _log(m_ctx, "K - REST SERVER CONNECTION - Result: -1", "9");
    return true;
}

// Clears local state only; nothing is sent to the server.
void RestServer::RESTServerDisconnect()
{
    m_client = false;
    m_user.reset();
}

std::expected<bool, std::string> RestServer::ZapisDataReinstalace(const std::string &cislic,
                                                                  const std::string &cislicD,
                                                                  const std::string &json, const std::string &zip)
{
    // Both are tested because they can differ: after a login call that failed, m_client is still
    // true while m_user is empty.
    if (!m_client || !m_user)
        return std::unexpected("REST client not connected");
    ordered_json parameters = ordered_json::object();
    parameters["cislic"] = cislic;
    parameters["cislicD"] = cislicD;
    // The record travels as a string value, so its JSON text is escaped inside the outer object
    // and not nested in it as an object.
    parameters["json"] = json;
    parameters["zip"] = zip;
    auto answer = call("IS_MAIN", "ZapisDataReinstalace", dumped(parameters));
    if (!answer)
        return std::unexpected(answer.error());
    const auto result = nlohmann::json::parse(*answer, nullptr, false);
    // Only a real boolean counts. A "value" of false is a valid answer and is returned as false,
    // whereas a missing one or the text "true" is an error.
    if (!result.is_object() || !result.contains("value") || !result["value"].is_boolean())
        return std::unexpected("unexpected answer of ZapisDataReinstalace: " + masked(errorDetail(*answer)));
    return result["value"].get<bool>();
}

} // namespace zuna::reporting
