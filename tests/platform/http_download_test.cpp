// The libcurl transfer against a real HTTP server on the loopback address: what reaches
// the target, and that nothing half-written stays behind.
#include "platform/http_download.h"

#include "tests/support/local_servers.h"
#include "tests/support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace zuna {
namespace {

using testing::HasSubstr;

// The bytes the server sends for a body of n bytes.
std::string serverBody(std::size_t n)
{
    std::string data(n, '\0');
    // Byte 0 is 3, byte 1 is 10, byte 36 is 255 and byte 37 wraps to 6. The pattern repeats after
    // 256 bytes, so a lost or shifted piece shows unless its length is a multiple of 256. The
    // server script must use the same formula.
    for (std::size_t i = 0; i < n; ++i)
        data[i] = static_cast<char>((i * 7 + 3) % 256);
    return data;
}

std::vector<std::string> folderNames(const std::filesystem::path &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class HttpDownloadTest : public testing::Test {
  protected:
    // A fatal failure in SetUp keeps the test body from running, so no test asks for a URL with
    // port 0.
    void SetUp() override { ASSERT_NE(server.port(), 0) << "the test HTTP server did not start"; }
    std::string url(const std::string &path) const
    {
        return "http://127.0.0.1:" + std::to_string(server.port()) + path;
    }

    // The fixture is built anew for each test, so each one gets its own server and port.
    test::ScriptServer server{ZUNA_TEST_SCRIPT_DIR, "file_server.py", {}};
    test::TempDir dir;
};

// "announced" tells whether the progress callback should learn the total size; where it is false,
// a total of 0 is expected.
struct SuccessCase {
    const char *path;
    std::size_t size;
    bool announced;
};

// Adding the parameter interface to the common fixture lets TEST_F and TEST_P tests share the
// server and the folder.
class HttpDownloadSuccessTest : public HttpDownloadTest, public testing::WithParamInterface<SuccessCase> {};

TEST_P(HttpDownloadSuccessTest, WholeBodyReplacesTheTargetAndProgressEndsAtItsSize)
{
    const SuccessCase &c = GetParam();
    // An existing target shows that the download replaces the old content and does not append to
    // it.
    test::writeFile(dir.file("zIvuz_Demo.bak"), "stale");
    std::vector<std::pair<std::uint64_t, std::uint64_t>> seen;
    HttpDownloadOptions options;
    options.progress = [&](std::uint64_t total, std::uint64_t done) {
        seen.emplace_back(total, done);
        // True lets the transfer go on; false cancels it, as the cancel test does.
        return true;
    };

    const auto result = downloadToFile(url(c.path), dir.file("zIvuz_Demo.bak"), options);

    // Must be fatal: reading the value of a result that holds an error is undefined.
    ASSERT_TRUE(result) << result.error().text;
    EXPECT_EQ(*result, c.size);
    EXPECT_EQ(test::readFile(dir.file("zIvuz_Demo.bak")), serverBody(c.size));
    EXPECT_THAT(folderNames(dir.path()), testing::ElementsAre("zIvuz_Demo.bak"));
    ASSERT_FALSE(seen.empty());
    // Only the last call is checked for the total. For "/size/0" the expected 0 is the same
    // whether the size is known or not.
    EXPECT_EQ(seen.back().first, c.announced ? c.size : 0);
    for (const auto &[total, done] : seen)
        EXPECT_LE(done, c.size);
}

INSTANTIATE_TEST_SUITE_P(Bodies, HttpDownloadSuccessTest,
                         testing::Values(SuccessCase{"/size/300000", 300000, true},
                                         SuccessCase{"/nosize/300000", 300000, false},
                                         SuccessCase{"/size/0", 0, false}));

// "text" is a part of the expected message. An empty one matches any message, so those rows check
// only the kind.
struct FailureCase {
    const char *path;
    HttpDownloadFailure kind;
    const char *text;
};

class HttpDownloadFailureTest : public HttpDownloadTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(HttpDownloadFailureTest, FailureLeavesTheTargetAsItWasAndNoTemporaryFile)
{
    const FailureCase &c = GetParam();
    test::writeFile(dir.file("zIvuz_Demo.bak"), "the earlier template");
    HttpDownloadOptions options;
    options.limits = {5, 1, 1}; // a stalled server is given up after about a second

    const auto result = downloadToFile(url(c.path), dir.file("zIvuz_Demo.bak"), options);

    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, c.kind);
    EXPECT_THAT(result.error().text, HasSubstr(c.text));
    // Together these two checks demand that data be kept out of the target until the transfer has
    // succeeded, and that the temporary file be removed on failure.
    EXPECT_EQ(test::readFile(dir.file("zIvuz_Demo.bak")), "the earlier template");
    EXPECT_THAT(folderNames(dir.path()), testing::ElementsAre("zIvuz_Demo.bak"));
}

// A 204 counts as a failure although it is in the success range. A redirect is not followed
// either, and its message names the place it pointed to.
INSTANTIATE_TEST_SUITE_P(
    Answers, HttpDownloadFailureTest,
    testing::Values(FailureCase{"/short/200000", HttpDownloadFailure::Transfer, ""},
                    FailureCase{"/redirect", HttpDownloadFailure::Status, "HTTP 302 (přesměrování na /size/10 se nesleduje)"},
                    FailureCase{"/status/404", HttpDownloadFailure::Status, "HTTP 404"},
                    FailureCase{"/status/500", HttpDownloadFailure::Status, "HTTP 500"},
                    FailureCase{"/status/204", HttpDownloadFailure::Status, "HTTP 204"},
                    FailureCase{"/stall", HttpDownloadFailure::Transfer, ""}));

TEST_F(HttpDownloadTest, MissingFolderFailsBeforeTheTransfer)
{
    // The folder "chybi" does not exist. The kind must be Write, so that a local problem is not
    // reported as one of the network.
    const auto result = downloadToFile(url("/size/10"), dir.file("chybi/zIvuz_Demo.bak"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, HttpDownloadFailure::Write);
    EXPECT_THAT(result.error().text, HasSubstr("Nelze zapsat soubor " + dir.file("chybi/zIvuz_Demo.bak")));
}

TEST_F(HttpDownloadTest, CancelStopsTheTransferOfAFileBeyondFourGibibytes)
{
    std::uint64_t announced = 0;
    HttpDownloadOptions options;
    options.progress = [&](std::uint64_t total, std::uint64_t done) {
        announced = total;
        // True only until the first bytes arrive, so the transfer ends near its start and the
        // announced gigabytes are not fetched.
        return done == 0;
    };

    const auto result = downloadToFile(url("/endless"), dir.file("velky.bak"), options);

    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, HttpDownloadFailure::Cancelled);
    // 5368709120, which does not fit in 32 bits: a size cut to 32 bits would arrive as 1073741824.
    // The "ull" makes the multiplication itself 64-bit.
    EXPECT_EQ(announced, 5ull * 1024 * 1024 * 1024);
    EXPECT_TRUE(folderNames(dir.path()).empty());
}

TEST_F(HttpDownloadTest, RefusedConnectionAndOtherSchemesFail)
{
    const auto refused = downloadToFile("http://127.0.0.1:" + std::to_string(test::closedPort()) + "/a.bak",
                                        dir.file("a.bak"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, HttpDownloadFailure::Transfer);
    test::writeFile(dir.file("tajne.txt"), "secret");
    // libcurl can read file URLs by itself. The file exists, so the failure has to come from
    // refusing the scheme, and a.bak must not appear.
    EXPECT_FALSE(downloadToFile("file://" + dir.file("tajne.txt"), dir.file("a.bak")));
    EXPECT_THAT(folderNames(dir.path()), testing::ElementsAre("tajne.txt"));
}

TEST_F(HttpDownloadTest, RequestCarriesTheGivenHeaders)
{
    HttpDownloadOptions options;
    // Without the first header libcurl would send its own Accept line.
    options.headers = {"Accept: text/html,*/*;q=0.8", "User-Agent: Mozilla/3.0 (compatible; Indy Library)"};
    ASSERT_TRUE(downloadToFile(url("/headers"), dir.file("h.txt"), options));
    // The server answers with the headers it received, so the downloaded file shows what was
    // really sent.
    const std::string sent = test::readFile(dir.file("h.txt"));
    EXPECT_THAT(sent, HasSubstr("Accept: text/html,*/*;q=0.8"));
    EXPECT_THAT(sent, HasSubstr("User-Agent: Mozilla/3.0 (compatible; Indy Library)"));
}

} // namespace
} // namespace zuna
