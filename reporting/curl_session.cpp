// The shared set-up of libcurl calls.
#include "reporting/curl_session.h"

#include "foundation/file_io.h"

#include <expected>
#include <mutex>

namespace zuna::reporting {

namespace {

void initOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

constexpr std::string_view kPemCertificate = "-----BEGIN CERTIFICATE-----";

// The system's bundle followed by the CaFile. Handing libcurl one PEM text keeps the
// system's certificates: a CaFile given as CURLOPT_CAINFO would replace the built-in bundle
// with OpenSSL, and a built-in certificate folder exists on some builds only.
std::expected<std::string, std::string> trustedPem(const TlsTrust &trust, const char *builtInBundle)
{
    auto ca = readWholeFile(trust.caFile);
    if (!ca)
        return std::unexpected("[REPORT] CaFile " + trust.caFile + ": " + ca.error());
    if (!*ca)
        return std::unexpected("[REPORT] CaFile " + trust.caFile + " neexistuje");
    if ((*ca)->find(kPemCertificate) == std::string::npos)
        return std::unexpected("[REPORT] CaFile " + trust.caFile + " neobsahuje certifikát PEM");
    const std::string systemBundle = !trust.systemBundle.empty() ? trust.systemBundle
                                     : builtInBundle              ? std::string(builtInBundle)
                                                                  : std::string();
    std::string pem;
    if (!systemBundle.empty()) {
        if (auto system = readWholeFile(systemBundle); system && *system)
            pem = std::move(**system) + "\n";
    }
    return pem + **ca;
}

// Server names are verified always; CaFile adds to the system's store. Environment
// variables (CURL_CA_BUNDLE, SSL_CERT_FILE) are no source of trust: the library reads
// neither while it has a built-in bundle, and an unattended run has another environment
// than the administrator's shell.
std::string setTrust(CURL *curl, const TlsTrust &trust)
{
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
#ifdef _WIN32
    // The Windows build ships no bundle: the machine's own store, and CaFile besides it.
    curl_easy_setopt(curl, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
#endif
    if (trust.caFile.empty())
        return {};
    char *builtIn = nullptr;
    curl_easy_getinfo(curl, CURLINFO_CAINFO, &builtIn);
    auto pem = trustedPem(trust, builtIn);
    if (!pem)
        return pem.error();
    curl_blob blob{pem->data(), pem->size(), CURL_BLOB_COPY};
    if (curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob) != CURLE_OK)
        return "[REPORT] CaFile: knihovna libcurl nepřijímá certifikáty z paměti";
    return {};
}

} // namespace

CurlSession::CurlSession(const NetworkLimits &limits, const TlsTrust &trust, const char *protocols)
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
    m_trustError = setTrust(m_handle, trust);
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
    if (!m_trustError.empty())
        return m_trustError;
    m_error[0] = '\0';
    const CURLcode code = curl_easy_perform(m_handle);
    if (code == CURLE_OK)
        return {};
    return m_error[0] ? std::string(m_error) : std::string(curl_easy_strerror(code));
}

long CurlSession::responseCode() const
{
    long code = 0;
    curl_easy_getinfo(m_handle, CURLINFO_RESPONSE_CODE, &code);
    return code;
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
