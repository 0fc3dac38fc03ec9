// Downloads through libcurl against a small real HTTP server on the loopback address.
#include "platform/download.h"

#include "tests/support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace zuna {
namespace {

using testing::HasSubstr;

// Answers each connection with a fixed response; with no response it reads the request
// and then stays silent until the client gives up.
class OneShotHttpServer {
  public:
    // The socket listens before the constructor returns, so a client may connect at once, even
    // before the thread reaches accept.
    explicit OneShotHttpServer(std::string response) : m_response(std::move(response))
    {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
        socklen_t length = sizeof address;
        // Port 0 in the zeroed address lets the system pick a free port; getsockname tells which,
        // for url().
        getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
        listen(m_listener, 4);
        m_thread = std::thread([this] { serve(); });
    }
    ~OneShotHttpServer()
    {
        // Wakes a serve() that still waits in accept because no client came; without it the join
        // could wait for ever.
        shutdown(m_listener, SHUT_RDWR);
        close(m_listener);
        // Joined before the members that the thread uses are destroyed.
        m_thread.join();
    }
    std::string url(const std::string &path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
    // serve() fills this without a lock, so read it once the fetch has returned.
    std::string request() const { return m_request; }

  private:
    void serve()
    {
        const int client = accept(m_listener, nullptr, nullptr);
        if (client < 0)
            return;
        char buffer[4096];
        // The request may come in pieces; the empty line ends its headers, and a GET has nothing
        // after them.
        while (m_request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t got = read(client, buffer, sizeof buffer);
            if (got <= 0)
                break;
            m_request.append(buffer, static_cast<std::size_t>(got));
        }
        if (m_response.empty()) {
            while (read(client, buffer, sizeof buffer) > 0) { // until the client hangs up
            }
        } else {
            (void)!write(client, m_response.data(), m_response.size());
        }
        close(client);
    }

    std::string m_response;
    std::string m_request;
    int m_listener = -1;
    int m_port = 0;
    std::thread m_thread;
};

TEST(CurlDownloaderTest, WritesTheBodyReplacingTheFile)
{
    // The length 11 keeps the bytes after the NUL: MSCF, the NUL, one byte for \x01b (b is a hex
    // digit) and inary. With 70,000 more, the body reaches the downloader in several pieces.
    const std::string body = std::string("MSCF\0\x01binary", 11) + std::string(70000, 'x');
    OneShotHttpServer server("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                             "\r\nConnection: close\r\n\r\n" + body);
    test::TempDir dir;
    test::writeFile(dir.file("KB2999226.msu"), "stale and longer than nothing");

    const auto result = CurlDownloader().fetchToFile(server.url("/downloads/oledb/x.msu"), dir.file("KB2999226.msu"));

    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(test::readFile(dir.file("KB2999226.msu")), body);
    EXPECT_THAT(server.request(), testing::StartsWith("GET /downloads/oledb/x.msu HTTP/1.1\r\n"));
}

TEST(CurlDownloaderTest, ErrorStatusIsAFailure)
{
    // libcurl by itself treats a 404 with a body as a completed transfer, so the downloader has to
    // turn the status into an error.
    OneShotHttpServer server("HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nnot found");
    test::TempDir dir;
    const auto result = CurlDownloader().fetchToFile(server.url("/chybi.msi"), dir.file("a.msi"));
    ASSERT_FALSE(result);
    EXPECT_THAT(result.error(), HasSubstr("404"));
}

TEST(CurlDownloaderTest, StalledServerIsGivenUp)
{
    OneShotHttpServer server(""); // never answers
    test::TempDir dir;
    const auto result = CurlDownloader({5, 1, 1}).fetchToFile(server.url("/pomalu.msi"), dir.file("a.msi"));
    ASSERT_FALSE(result);
    EXPECT_THAT(result.error(), HasSubstr("Chyba při stahování"));
}

TEST(CurlDownloaderTest, OtherSchemesAndUnwritableTargetsAreRefused)
{
    test::TempDir dir;
    test::writeFile(dir.file("tajne.txt"), "secret");
    // libcurl can read file URLs, so the downloader itself must refuse the scheme.
    EXPECT_FALSE(CurlDownloader().fetchToFile("file://" + dir.file("tajne.txt"), dir.file("a.msi")));
    // The folder chybi does not exist; the error must name the file problem, not the connection.
    const auto result = CurlDownloader().fetchToFile("http://127.0.0.1:9/", dir.file("chybi/a.msi"));
    ASSERT_FALSE(result);
    EXPECT_THAT(result.error(), HasSubstr("Nelze zapsat soubor"));
}

} // namespace
} // namespace zuna
