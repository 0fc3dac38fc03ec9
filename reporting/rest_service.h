// The client of the maker's REST server (an XData server): sign-in and the reinstall
// record, called as service operations.
#pragma once

#include "reporting/report_settings.h"

#include <expected>
#include <optional>
#include <string>

namespace zuna {
struct Context;
}

namespace zuna::reporting {

// "scheme://host:port/zuna/" from a setting holding [scheme://]host[:port]; plain HTTP and
// port 56881 when not given. Nullopt for a setting that is not of that form.
std::optional<std::string> restBaseAddress(std::string_view hostSetting);

// The signed-in user of the login (TUzivatel); only its token is read.
struct TUzivatel {
    std::string Token;
};

// FRESTServerClient with its proxies and FUserConnection. Each operation is a POST of a
// JSON object of its parameters to base + route + "/" + operation; a scalar result is the
// answer's "value", an object result the bare object. Only a 2xx answer counts; a
// redirect is not followed. Errors come back as text with the passwords and the token
// masked.
class RestServer {
  public:
    RestServer(Context &ctx, std::string baseAddress, std::string password, NetworkLimits limits, TlsTrust trust);

    // Signs in; true when a token was obtained. The error text when the client failed.
    std::expected<bool, std::string> RESTServerConnection();
    void RESTServerDisconnect();
    // IIS_MAIN.ZapisDataReinstalace: whether the server stored the record.
    std::expected<bool, std::string> ZapisDataReinstalace(const std::string &cislic, const std::string &cislicD,
                                                          const std::string &json, const std::string &zip);

  private:
    std::expected<std::string, std::string> call(const std::string &route, const std::string &operation,
                                                  const std::string &parameters);
    std::string masked(std::string_view text) const;

    Context &m_ctx;
    std::string m_base;
    std::string m_password;
    NetworkLimits m_limits;
    TlsTrust m_trust;
    bool m_client = false;
    std::optional<TUzivatel> m_user; // FUserConnection
};

} // namespace zuna::reporting
