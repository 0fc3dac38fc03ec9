// One libcurl easy handle with the settings every report call shares.
#pragma once

#include "reporting/report_settings.h"

#include <curl/curl.h>

#include <string>
#include <string_view>

namespace zuna::reporting {

// An easy handle set up for one call: limits of NetworkLimits, no redirects, no signals,
// no verbose output (it would show the AUTH line and the bearer header), only the given
// protocols, certificates and server names verified against the system's store and the
// CaFile of trust (on Windows the system's own store as well).
class CurlSession {
  public:
    CurlSession(const NetworkLimits &limits, const TlsTrust &trust, const char *protocols);
    ~CurlSession();
    CurlSession(const CurlSession &) = delete;
    CurlSession &operator=(const CurlSession &) = delete;

    CURL *handle() const { return m_handle; }
    explicit operator bool() const { return m_handle != nullptr; }

    // Runs the call; the error text of a failure ("" on success). A CaFile that cannot be
    // read fails the call before anything is sent.
    std::string perform();
    // The server's last reply code (HTTP status, SMTP reply); 0 when none came.
    long responseCode() const;

  private:
    CURL *m_handle = nullptr;
    std::string m_trustError;
    char m_error[CURL_ERROR_SIZE] = {};
};

// Whether text can stand as the host[:port] part of a URL without changing what the URL
// names: not empty, no blanks, control characters, user part, path, query or fragment.
bool usableUrlAuthority(std::string_view text);

// Owns a curl_slist.
class CurlList {
  public:
    CurlList() = default;
    ~CurlList() { curl_slist_free_all(m_list); }
    CurlList(const CurlList &) = delete;
    CurlList &operator=(const CurlList &) = delete;

    // False when the list could not grow.
    bool append(const std::string &item);
    curl_slist *get() const { return m_list; }

  private:
    curl_slist *m_list = nullptr;
};

} // namespace zuna::reporting
