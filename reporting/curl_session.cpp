// The shared set-up of libcurl calls.
#include "reporting/curl_session.h"

#include <mutex>

namespace zuna::reporting {

namespace {

void initOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

CurlSession::CurlSession(const NetworkLimits &limits, const char *protocols)
{
    initOnce();
    m_handle = curl_easy_init();
    if (!m_handle)
        return;
    curl_easy_setopt(m_handle, CURLOPT_ERRORBUFFER, m_error);
    curl_easy_setopt(m_handle, CURLOPT_VERBOSE, 0L);
    curl_easy_setopt(m_handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_handle, CURLOPT_NOPROGRESS, 1L);
    curl_easy_setopt(m_handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(m_handle, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(m_handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(m_handle, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(m_handle, CURLOPT_CONNECTTIMEOUT, limits.connectSeconds);
    curl_easy_setopt(m_handle, CURLOPT_LOW_SPEED_LIMIT, limits.lowSpeedBytesPerSecond);
    curl_easy_setopt(m_handle, CURLOPT_LOW_SPEED_TIME, limits.lowSpeedSeconds);
    // A mail server that accepts and never answers a command.
    curl_easy_setopt(m_handle, CURLOPT_SERVER_RESPONSE_TIMEOUT, limits.lowSpeedSeconds);
    curl_easy_setopt(m_handle, CURLOPT_TIMEOUT, limits.totalSeconds);
}

CurlSession::~CurlSession()
{
    if (m_handle)
        curl_easy_cleanup(m_handle);
}

std::string CurlSession::perform()
{
    m_error[0] = '\0';
    const CURLcode code = curl_easy_perform(m_handle);
    if (code == CURLE_OK)
        return {};
    return m_error[0] ? std::string(m_error) : std::string(curl_easy_strerror(code));
}

bool usableUrlAuthority(std::string_view text)
{
    if (text.empty())
        return false;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= ' ' || u == 0x7F || c == '/' || c == '@' || c == '?' || c == '#' || c == '\\')
            return false;
    }
    return true;
}

bool CurlList::append(const std::string &item)
{
    curl_slist *grown = curl_slist_append(m_list, item.c_str());
    if (!grown)
        return false;
    m_list = grown;
    return true;
}

} // namespace zuna::reporting
