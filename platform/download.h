// Fetching a package from the maker's download server into a file, with timeouts that hold
// against a stalled server.
#pragma once

#include <expected>
#include <string>

namespace zuna {

struct DownloadLimits {
    long connectTimeoutSeconds = 30;
    // The transfer is given up when it runs slower than lowSpeedBytes per second for
    // lowSpeedSeconds.
    long lowSpeedBytes = 1024;
    long lowSpeedSeconds = 60;
};

class Downloader {
  public:
    virtual ~Downloader() = default;
    // Writes the body of url to file, replacing it only when the whole body arrived; the
    // error text when the transfer failed or the server answered other than 200 after
    // redirects.
    virtual std::expected<void, std::string> fetchToFile(const std::string &url, const std::string &file) = 0;
};

// The real transfer through libcurl (HTTP and HTTPS only, certificates verified).
class CurlDownloader final : public Downloader {
  public:
    explicit CurlDownloader(DownloadLimits limits = {}) : m_limits(limits) {}
    std::expected<void, std::string> fetchToFile(const std::string &url, const std::string &file) override;

  private:
    DownloadLimits m_limits;
};

} // namespace zuna
