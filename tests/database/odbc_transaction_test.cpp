// Transactions of the ODBC backend through the real driver, against a TDS responder on
// 127.0.0.1 that logs the driver in and answers transaction requests.
#include "database/odbc/odbc_connection.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zuna {
namespace {

using Bytes = std::vector<unsigned char>;

constexpr unsigned char kSqlBatch = 0x01;
constexpr unsigned char kTabularResult = 0x04;
constexpr unsigned char kAttention = 0x06;
constexpr unsigned char kTransactionManager = 0x0E;
constexpr unsigned char kLogin7 = 0x10;
constexpr unsigned char kPreLogin = 0x12;
constexpr unsigned char kEndOfMessage = 0x01;
constexpr std::size_t kHeaderSize = 8;

constexpr std::uint16_t kBeginTransaction = 5;
constexpr std::uint16_t kCommitTransaction = 7;
constexpr std::uint16_t kRollbackTransaction = 8;

void putUtf16(Bytes &out, const std::string &ascii)
{
    for (char c : ascii) {
        out.push_back(static_cast<unsigned char>(c));
        out.push_back(0);
    }
}

void put16(Bytes &out, std::uint16_t value)
{
    out.push_back(static_cast<unsigned char>(value & 0xFF));
    out.push_back(static_cast<unsigned char>(value >> 8));
}

void put32(Bytes &out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<unsigned char>((value >> shift) & 0xFF));
}

// A token with a two-byte length before its body.
void putToken(Bytes &out, unsigned char token, const Bytes &body)
{
    out.push_back(token);
    put16(out, static_cast<std::uint16_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
}

void putDone(Bytes &out, std::uint16_t status)
{
    out.push_back(0xFD);
    put16(out, status);
    put16(out, 0);
    for (int i = 0; i < 8; ++i)
        out.push_back(0);
}

void putError(Bytes &out, std::uint32_t number, const std::string &text)
{
    Bytes body;
    put32(body, number);
    body.push_back(1);  // state
    body.push_back(16); // class
    put16(body, static_cast<std::uint16_t>(text.size()));
    putUtf16(body, text);
    body.push_back(0); // server name
    body.push_back(0); // procedure name
    put32(body, 1);    // line
    putToken(out, 0xAA, body);
}

// ENVCHANGE of a transaction: begin gives the new descriptor, commit and rollback the old one.
void putTransactionChange(Bytes &out, unsigned char type, std::uint64_t descriptor)
{
    Bytes body{type};
    Bytes value{8};
    for (int shift = 0; shift < 64; shift += 8)
        value.push_back(static_cast<unsigned char>((descriptor >> shift) & 0xFF));
    const Bytes empty{0};
    const bool begins = type == 8;
    body.insert(body.end(), (begins ? value : empty).begin(), (begins ? value : empty).end());
    body.insert(body.end(), (begins ? empty : value).begin(), (begins ? empty : value).end());
    putToken(out, 0xE3, body);
}

bool readExactly(int fd, unsigned char *into, std::size_t size)
{
    while (size > 0) {
        const ssize_t got = recv(fd, into, size, 0);
        if (got <= 0)
            return false;
        into += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

struct Message {
    unsigned char type = 0;
    Bytes body;
};

std::optional<Message> readMessage(int fd)
{
    Message message;
    for (;;) {
        std::array<unsigned char, kHeaderSize> header{};
        if (!readExactly(fd, header.data(), header.size()))
            return std::nullopt;
        const std::size_t length = (std::size_t{header[2]} << 8) | header[3];
        if (length < kHeaderSize)
            return std::nullopt;
        message.type = header[0];
        const std::size_t start = message.body.size();
        message.body.resize(start + length - kHeaderSize);
        if (!readExactly(fd, message.body.data() + start, length - kHeaderSize))
            return std::nullopt;
        if (header[1] & kEndOfMessage)
            return message;
    }
}

bool sendMessage(int fd, unsigned char type, const Bytes &body)
{
    Bytes packet{type, kEndOfMessage, 0, 0, 0, 0, 1, 0};
    packet.insert(packet.end(), body.begin(), body.end());
    packet[2] = static_cast<unsigned char>(packet.size() >> 8);
    packet[3] = static_cast<unsigned char>(packet.size() & 0xFF);
    return send(fd, packet.data(), packet.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(packet.size());
}

// Pre-login answer: a server version and "encryption not supported".
Bytes preLoginAnswer()
{
    return {0x00, 0x00, 11, 0x00, 6, 0x01, 0x00, 17, 0x00, 1, 0xFF, 15, 0, 0x07, 0xD0, 0, 0, 0x02};
}

Bytes loginAnswer()
{
    Bytes out;
    Bytes database{1};
    database.push_back(6);
    putUtf16(database, "master");
    database.push_back(0);
    putToken(out, 0xE3, database);
    Bytes ack{1, 0x74, 0x00, 0x00, 0x04}; // T-SQL, TDS 7.4
    ack.push_back(10);
    putUtf16(ack, "SQL Server");
    ack.insert(ack.end(), {15, 0, 0x07, 0xD0});
    putToken(out, 0xAD, ack);
    putDone(out, 0);
    return out;
}

// Skips the ALL_HEADERS block that starts a batch or a transaction request.
std::size_t afterHeaders(const Bytes &body)
{
    if (body.size() < 4)
        return body.size();
    const std::size_t length = body[0] | (body[1] << 8) | (body[2] << 16) | (std::size_t{body[3]} << 24);
    return std::min(length, body.size());
}

std::string batchText(const Bytes &body)
{
    std::string text;
    for (std::size_t at = afterHeaders(body); at + 1 < body.size(); at += 2)
        text.push_back(body[at + 1] == 0 ? static_cast<char>(body[at]) : '?');
    return text;
}

// Logs one client in, then records every request ("begin", "commit", "rollback", with
// "+begin" when a new transaction is to follow; "sql: " + text) and answers it. The
// commit fails while failCommit is set.
class TransactionResponder {
  public:
    explicit TransactionResponder(bool failCommit) : m_failCommit(failCommit)
    {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
            listen(m_listener, 4) == 0 &&
            getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~TransactionResponder()
    {
        shutdown(m_listener, SHUT_RDWR);
        ::close(m_listener);
        m_thread.join();
    }
    TransactionResponder(const TransactionResponder &) = delete;
    TransactionResponder &operator=(const TransactionResponder &) = delete;

    int port() const { return m_port; }
    std::vector<std::string> requests()
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

  private:
    void serve()
    {
        const int client = accept(m_listener, nullptr, nullptr);
        if (client < 0)
            return;
        std::optional<Message> preLogin = readMessage(client);
        if (preLogin && preLogin->type == kPreLogin && sendMessage(client, kTabularResult, preLoginAnswer())) {
            std::optional<Message> login = readMessage(client);
            if (login && login->type == kLogin7 && sendMessage(client, kTabularResult, loginAnswer()))
                answerRequests(client);
        }
        ::close(client);
    }

    void answerRequests(int client)
    {
        while (std::optional<Message> request = readMessage(client)) {
            Bytes out;
            if (request->type == kTransactionManager)
                transaction(request->body, out);
            else if (request->type == kSqlBatch)
                record("sql: " + batchText(request->body)), putDone(out, 0);
            else if (request->type == kAttention)
                putDone(out, 0x20);
            else
                putDone(out, 0);
            if (!sendMessage(client, kTabularResult, out))
                return;
        }
    }

    void transaction(const Bytes &body, Bytes &out)
    {
        const std::size_t at = afterHeaders(body);
        const std::uint16_t kind = at + 1 < body.size() ? static_cast<std::uint16_t>(body[at] | (body[at + 1] << 8)) : 0;
        // commit and rollback: name (B_VARCHAR, empty here), then whether a new one begins
        const bool beginsNew = kind != kBeginTransaction && at + 4 < body.size() && body[at + 3] == 1;
        std::string name = kind == kBeginTransaction ? "begin" : kind == kCommitTransaction ? "commit"
                           : kind == kRollbackTransaction                                 ? "rollback"
                                                                                          : "tm " + std::to_string(kind);
        record(name + (beginsNew ? "+begin" : ""));
        if (kind == kCommitTransaction && m_failCommit) {
            putError(out, 3998, "Uncommittable transaction is detected at the end of the batch.");
            putDone(out, 0x0002);
            return;
        }
        if (kind == kCommitTransaction || kind == kRollbackTransaction)
            putTransactionChange(out, kind == kCommitTransaction ? 9 : 10, m_descriptor);
        if (kind == kBeginTransaction || beginsNew)
            putTransactionChange(out, 8, ++m_descriptor);
        putDone(out, 0);
    }

    void record(std::string request)
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(std::move(request));
    }

    bool m_failCommit;
    int m_listener = -1;
    int m_port = 0;
    std::uint64_t m_descriptor = 0;
    std::mutex m_mutex;
    std::vector<std::string> m_requests;
    std::thread m_thread;
};

std::unique_ptr<DbConnection> connectTo(OdbcConnectionFactory &factory, int port)
{
    std::unique_ptr<DbConnection> connection = factory.create();
    connection->setConnectionString("Driver={FreeTDS};Server={127.0.0.1," + std::to_string(port) +
                                    "};Database={master};UID={sa};PWD={x}");
    auto opened = connection->open();
    EXPECT_TRUE(opened) << (opened ? "" : opened.error().message());
    return connection;
}

class OdbcTransactionTest : public testing::Test {
  protected:
    void runOneInsert(bool failCommit)
    {
        server.emplace(failCommit);
        connection = connectTo(factory, server->port());
        ASSERT_TRUE(connection->connected());
        ASSERT_TRUE(connection->beginTransaction());
        ASSERT_TRUE(connection->execute("insert into T (A) values (1)"));
    }

    OdbcConnectionFactory factory{5};
    std::optional<TransactionResponder> server;
    std::unique_ptr<DbConnection> connection;
};

// FreeTDS begins with a transaction request, commits with "commit and begin the next"
// (the implicit-transaction mode), and ends that next one with autocommit switched on.
TEST_F(OdbcTransactionTest, CommitAndAutocommitTravelAsTransactionRequests)
{
    runOneInsert(false);
    EXPECT_TRUE(connection->commit());
    EXPECT_EQ(server->requests(), (std::vector<std::string>{"begin", "sql: insert into T (A) values (1)",
                                                            "commit+begin", "rollback"}));
}

// Switching autocommit on commits what is open (the ODBC rule the Microsoft driver keeps),
// so a failed commit is rolled back first, while autocommit is still off; the caller gets
// the commit's error and a connection back in autocommit mode.
TEST_F(OdbcTransactionTest, FailedCommitIsRolledBackBeforeAutocommitReturns)
{
    runOneInsert(true);
    auto committed = connection->commit();
    ASSERT_FALSE(committed);
    ASSERT_FALSE(committed.error().errors.empty());
    EXPECT_EQ(committed.error().errors.front().native, 3998) << committed.error().message();
    EXPECT_EQ(server->requests(), (std::vector<std::string>{"begin", "sql: insert into T (A) values (1)",
                                                            "commit+begin", "rollback+begin", "rollback"}));
    EXPECT_TRUE(connection->execute("select 1"));
    EXPECT_TRUE(connection->beginTransaction());
}

} // namespace
} // namespace zuna
