// The package download: the shared libcurl transfer, with redirects followed.
#include "platform/download.h"

#include "platform/http_download.h"

namespace zuna {

// Runs the shared transfer with this object's limits and redirects switched on, drops the byte
// count and flattens the typed error into one text.
std::expected<void, std::string> CurlDownloader::fetchToFile(const std::string &url, const std::string &file)
{
    HttpDownloadOptions options;
    options.limits = m_limits;
    options.followRedirects = true;
    const auto result = downloadToFile(url, file, options);
    if (result)
        return {};
    const HttpDownloadError &error = result.error();
    // These two texts do not concern the address; the other failures get it put in front.
    if (error.kind == HttpDownloadFailure::Write || error.kind == HttpDownloadFailure::Setup)
        return std::unexpected(error.text);
    return std::unexpected("Chyba při stahování " + url + ": " + error.text);
}

} // namespace zuna
