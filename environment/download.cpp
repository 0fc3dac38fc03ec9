// The libcurl transfer into a file.
#include "environment/download.h"

#include "foundation/utf8_path.h"

#include <curl/curl.h>

#include <fstream>
#include <memory>
#include <mutex>

namespace zuna {

namespace {

// Fetches one URL into one local file with a blocking libcurl transfer. libcurl is initialised on
// the first call; each call then takes its own handle, truncates the file and lets libcurl push
// the body into the open stream block by block. A failure comes back as a Czech message, and what
// was already written stays on disk for the caller to remove.
struct CurlDeleter {
    void operator()(CURL *curl) const { curl_easy_cleanup(curl); }
};

void initialiseCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t writeBody(char *data, size_t size, size_t count, void *stream)
{
    auto *out = static_cast<std::ofstream *>(stream);
    out->write(data, static_cast<std::streamsize>(size * count));
    // A count other than the block's own size makes libcurl stop with a write error, so a failed
    // write ends the transfer.
    return out->good() ? size * count : 0;
}

} // namespace

std::expected<void, std::string> CurlDownloader::fetchToFile(const std::string &url, const std::string &file)
{
    initialiseCurlOnce();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl)
        return std::unexpected(std::string("libcurl nelze inicializovat"));
    std::ofstream out(utf8Path(file), std::ios::binary | std::ios::trunc);
    if (!out)
        return std::unexpected("Nelze zapsat soubor " + file);

    char errorText[CURL_ERROR_SIZE] = {};
    CURL *handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, m_limits.connectTimeoutSeconds);
    // The total time has no limit: a transfer is broken off only when it stays below lowSpeedBytes
    // per second for lowSpeedSeconds.
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, m_limits.lowSpeedBytes);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, m_limits.lowSpeedSeconds);
    // A status of 400 or above fails the transfer; otherwise the server's error page would be
    // saved as the file.
    curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &out);

    const CURLcode rc = curl_easy_perform(handle);
    // Closing writes out the last buffered bytes; a failure there shows only in the stream state,
    // tested after the curl result.
    out.close();
    if (rc != CURLE_OK) {
        const std::string reason = errorText[0] ? errorText : curl_easy_strerror(rc);
        return std::unexpected("Chyba při stahování " + url + ": " + reason);
    }
    if (!out)
        return std::unexpected("Nelze zapsat soubor " + file);
    return {};
}

} // namespace zuna
