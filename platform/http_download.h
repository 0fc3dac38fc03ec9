// One file fetched over HTTP(S) through libcurl into a temporary file beside the target,
// renamed into place only when the whole body has arrived: a failed or cancelled transfer
// leaves no partial target, and no body is held in memory.
#pragma once

#include "platform/download.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <vector>

namespace zuna {

// Called while the transfer runs, after data and between network waits (every
// kTransferTickMillis at most): the announced size (0 when the server sends none) and the
// bytes received so far. Answering false cancels the transfer.
using TransferProgress = std::function<bool(std::uint64_t total, std::uint64_t done)>;
inline constexpr int kTransferTickMillis = 50;

struct HttpDownloadOptions {
    DownloadLimits limits;
    // Not followed: a 3xx answer is a failure.
    bool followRedirects = false;
    std::vector<std::string> headers; // "Name: value"
    TransferProgress progress;
};

enum class HttpDownloadFailure {
    Setup,     // libcurl could not be started
    Write,     // the target's folder or file cannot be written
    Transfer,  // connection, timeout, a body shorter than announced, a refused scheme
    Status,    // the server answered other than 200
    Cancelled, // the progress callback said stop
};

struct HttpDownloadError {
    HttpDownloadFailure kind = HttpDownloadFailure::Transfer;
    std::string text;
};

// Fetches url into file (replacing it on success); the number of bytes written. Only
// http:// and https:// are fetched; https certificates and host names are verified.
std::expected<std::uint64_t, HttpDownloadError> downloadToFile(const std::string &url, const std::string &file,
                                                               const HttpDownloadOptions &options = {});

} // namespace zuna
