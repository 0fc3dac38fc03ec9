// The libcurl transfer into a temporary file beside the target, driven through a multi
// handle so that the caller's progress callback runs between short network waits.
#include "platform/http_download.h"

#include "platform/file_replace.h"
#include "foundation/utf8_path.h"

#include <curl/curl.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>

namespace zuna {

namespace fs = std::filesystem;

namespace {

// Fetches one URL into a temporary file and renames that over the target once the body is judged
// complete. downloadToFile creates the handles and a Sink, configure ties them together, perform
// drives the transfer while writeBody fills the file, and outcome turns curl's result and the
// Sink's flags into a byte count or a typed error. The Sink is shared by the callback and the
// later checks, so it must outlive the transfer.
struct EasyDeleter {
    void operator()(CURL *curl) const { curl_easy_cleanup(curl); }
};
struct MultiDeleter {
    void operator()(CURLM *multi) const { curl_multi_cleanup(multi); }
};
struct ListDeleter {
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};

// Downloads may start on several threads, yet the global set-up must run a single time; call_once
// also makes latecomers wait until it has finished.
void initialiseCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

constexpr long kHttpOk = 200;

// What the write callback sees and decides.
struct Sink {
    // Borrowed, not owned; lets the callback ask for the status while the body is arriving.
    CURL *easy = nullptr;
    std::ofstream out;
    std::uint64_t written = 0;
    // curl reports both refusals by the callback as the same write error, so these two flags keep
    // the causes apart for outcome.
    bool statusRefused = false;
    bool writeFailed = false;
};

long responseCode(CURL *easy)
{
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

// curl gives -1 for an unknown size. That and a true zero both become 0, which callers read as
// "nothing to compare with".
std::uint64_t announcedSize(CURL *easy)
{
    curl_off_t size = -1;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size);
    return size > 0 ? static_cast<std::uint64_t>(size) : 0;
}

// The body of any answer but 200 is refused at its first byte: an error page is never
// taken for the file.
size_t writeBody(char *data, size_t size, size_t count, void *userdata)
{
    auto *sink = static_cast<Sink *>(userdata);
    if (responseCode(sink->easy) != kHttpOk) {
        sink->statusRefused = true;
        // Taking fewer bytes than offered makes curl abort the transfer.
        return 0;
    }
    const size_t bytes = size * count;
    if (!sink->out.write(data, static_cast<std::streamsize>(bytes))) {
        sink->writeFailed = true;
        return 0;
    }
    sink->written += bytes;
    return bytes;
}

HttpDownloadError fail(HttpDownloadFailure kind, std::string text)
{
    return {kind, std::move(text)};
}

HttpDownloadError writeError(const std::string &file, const std::string &reason)
{
    return fail(HttpDownloadFailure::Write, "Nelze zapsat soubor " + file + " (" + reason + ")");
}

HttpDownloadError statusError(CURL *easy)
{
    const long status = responseCode(easy);
    std::string text = "Server odpověděl stavem HTTP " + std::to_string(status);
    // For a 3xx answer the text also names the redirect's destination; -1 asks for the header of
    // the last request made.
    curl_header *location = nullptr;
    if (status >= 300 && status < 400 &&
        curl_easy_header(easy, "Location", 0, CURLH_HEADER, -1, &location) == CURLHE_OK && location)
        text += " (přesměrování na " + std::string(location->value) + " se nesleduje)";
    return fail(HttpDownloadFailure::Status, text);
}

void configure(CURL *easy, const std::string &url, const HttpDownloadOptions &options, curl_slist *headers,
               Sink &sink, char *errorText)
{
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, options.followRedirects ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, ""); // cookies of the answers kept for this transfer
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // The star matches every host, so proxies set in the environment are bypassed too.
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, options.limits.connectTimeoutSeconds);
    // There is no limit on total time: with the defaults a large file may take hours, but under
    // 1024 bytes per second for 60 seconds ends it.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, options.limits.lowSpeedBytes);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, options.limits.lowSpeedSeconds);
    // curl keeps only the pointers to the error buffer, header list and sink, so the caller must
    // hold all three until the transfer is over.
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
}

// Runs the transfer to its end or to a cancel; the transfer's own result code.
std::optional<CURLcode> perform(CURLM *multi, CURL *easy, const Sink &sink, const TransferProgress &progress)
{
    curl_multi_add_handle(multi, easy);
    std::optional<CURLcode> result;
    int running = 1;
    while (running) {
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        // Asked after the final step as well, so answering false there still cancels a transfer
        // that has just finished.
        if (progress && !progress(announcedSize(easy), sink.written)) {
            curl_multi_remove_handle(multi, easy);
            return std::nullopt;
        }
        // Wakes early on network activity; otherwise the wait's limit bounds how late a cancel is
        // noticed.
        if (running)
            curl_multi_poll(multi, nullptr, 0, kTransferTickMillis, nullptr);
    }
    int left = 0;
    // CURLM_OK above speaks only for the multi handle; the transfer's own result arrives through
    // this message queue.
    while (CURLMsg *message = curl_multi_info_read(multi, &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
            result = message->data.result;
    }
    curl_multi_remove_handle(multi, easy);
    // Without a finished message the transfer counts as failed, never as complete.
    return result.value_or(CURLE_RECV_ERROR);
}

// The order of checks matters: a refused status or failed write also leaves an error in rc, so the
// flags are consulted before the general curl error. The status is tested again for a successful
// rc because an answer with an empty body never reaches writeBody.
std::expected<std::uint64_t, HttpDownloadError> outcome(std::optional<CURLcode> rc, CURL *easy, Sink &sink,
                                                        const std::string &file, const char *errorText)
{
    if (!rc)
        return std::unexpected(fail(HttpDownloadFailure::Cancelled, "Stahování bylo přerušeno"));
    if (sink.statusRefused || (*rc == CURLE_OK && responseCode(easy) != kHttpOk))
        return std::unexpected(statusError(easy));
    if (sink.writeFailed)
        return std::unexpected(writeError(file, "zápis selhal"));
    if (*rc != CURLE_OK)
        return std::unexpected(fail(HttpDownloadFailure::Transfer, errorText[0] ? errorText : curl_easy_strerror(*rc)));
    const std::uint64_t announced = announcedSize(easy);
    // With 1000 bytes announced and 900 written the file is rejected; when no size was announced,
    // the length is not checked.
    if (announced != 0 && announced != sink.written)
        return std::unexpected(fail(HttpDownloadFailure::Transfer, "Přeneseno " + std::to_string(sink.written) +
                                                                       " z " + std::to_string(announced) + " bajtů"));
    // Flushes the last buffered bytes while a failure can still stop the rename, and releases the
    // file, which Windows needs before renaming it.
    sink.out.close();
    if (!sink.out)
        return std::unexpected(writeError(file, "zápis selhal"));
    return sink.written;
}

} // namespace

std::expected<std::uint64_t, HttpDownloadError> downloadToFile(const std::string &url, const std::string &file,
                                                               const HttpDownloadOptions &options)
{
    initialiseCurlOnce();
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!easy || !multi)
        return std::unexpected(fail(HttpDownloadFailure::Setup, "libcurl nelze inicializovat"));
    std::unique_ptr<curl_slist, ListDeleter> headers;
    // Appending returns the head of the list, usually the same pointer. Ownership is released
    // first, or reset would free the list it is about to keep.
    for (const std::string &header : options.headers)
        headers.reset(curl_slist_append(headers.release(), header.c_str()));

    const fs::path target = utf8Path(file);
    Sink sink;
    sink.easy = easy.get();
    // Created in the target's own folder, so the later rename stays within one file system.
    const std::optional<fs::path> temporary = openTemporary(target.parent_path(), sink.out);
    if (!temporary)
        return std::unexpected(writeError(file, "složku nelze zapsat"));

    // Starts empty so that outcome can tell whether curl wrote a detailed message or its general
    // text is needed.
    char errorText[CURL_ERROR_SIZE] = {};
    configure(easy.get(), url, options, headers.get(), sink, errorText);
    const std::optional<CURLcode> rc = perform(multi.get(), easy.get(), sink, options.progress);
    auto result = outcome(rc, easy.get(), sink, file, errorText);
    if (result) {
        if (const std::error_code ec = replaceFile(*temporary, target))
            result = std::unexpected(writeError(file, ec.message()));
    }
    // Covers a failed transfer and a failed rename alike; the error being returned is kept even if
    // this clean-up fails.
    if (!result) {
        sink.out.close(); // Windows deletes no open file
        std::error_code ec;
        fs::remove(*temporary, ec);
    }
    return result;
}

} // namespace zuna
