// Transactions of the ODBC backend through the real driver, against a TDS responder on
// 127.0.0.1 that logs the driver in and answers transaction requests.
#include "database/odbc/odbc_connection.h"

#include "tools/tds-standin/tds_buffer.h"
#include "tools/tds-standin/tds_login.h"
#include "tools/tds-standin/tds_packets.h"
#include "tools/tds-standin/tds_tokens.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zuna {
namespace {

using standin::EnvChange;
using standin::PacketType;
using standin::TdsReader;
using standin::TdsWriter;

// Request kinds of a TransactionManager packet, the 16-bit number that transaction() reads right
// after the headers.
constexpr std::uint16_t kBeginTransaction = 5;
constexpr std::uint16_t kCommitTransaction = 7;
constexpr std::uint16_t kRollbackTransaction = 8;

// An empty optional, which a read without a message gives, counts as no match, so calls can be
// chained with && without a separate check.
bool isType(const std::optional<standin::TdsMessage> &message, PacketType type)
{
    return message && message->type == static_cast<std::uint8_t>(type);
}

void putDone(TdsWriter &out, std::uint16_t status)
{
    standin::writeDone(out, status, standin::kCmdOther, 0);
}

// ENVCHANGE of a transaction: begin gives the new descriptor, commit and rollback the old one.
void putTransactionChange(TdsWriter &out, EnvChange type, std::uint64_t descriptor)
{
    // The descriptor travels as its eight raw bytes, on one side of the change only; the other
    // side stays empty.
    TdsWriter value;
    value.u64(descriptor);
    if (type == EnvChange::BeginTransaction)
        standin::writeEnvChangeBytes(out, type, value.bytes(), "");
    else
        standin::writeEnvChangeBytes(out, type, "", value.bytes());
}

// The order is that of a server accepting a login: database change, acknowledgement, then the
// closing DONE. The version is the one the pre-login answer gives.
std::string loginAnswer()
{
    TdsWriter out;
    standin::writeEnvChangeText(out, EnvChange::Database, "master", "");
    standin::writeLoginAck(out, 15, 0, 2000);
    putDone(out, 0);
    return out.take();
}

// A batch starts with headers, and the rest is text of two bytes a character, hence the division:
// the insert of these tests is 56 bytes, read as 28 characters. Bad headers or a failed read give
// an empty text.
std::string batchText(const std::string &payload)
{
    TdsReader reader(payload);
    if (!reader.skipAllHeaders())
        return {};
    return reader.ucs2(reader.remaining() / 2).value_or("");
}

// Logs one client in, then records every request ("begin", "commit", "rollback", with
// "+begin" when a new transaction is to follow; "sql: " + text) and answers it. The
// commit fails while failCommit is set.
class TransactionResponder {
  public:
    explicit TransactionResponder(bool failCommit) : m_failCommit(failCommit)
    {
        // The socket listens before the thread starts, so port() is valid once the constructor
        // returns and a client may connect before accept() is reached.
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        // Port 0 from the zeroed address lets the system pick a free one; getsockname() then tells
        // which. m_port stays 0 if a step fails.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
            listen(m_listener, 4) == 0 &&
            getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            m_port = ntohs(address.sin_port);
        // Started last, when the listener and the port are set; from here on the two threads share
        // only what m_mutex guards.
        m_thread = std::thread([this] { serve(); });
    }
    ~TransactionResponder()
    {
        // Wakes an accept() that is still blocked; without it join() would wait for a client that
        // never comes. Once a client is connected, the thread ends when that client hangs up.
        shutdown(m_listener, SHUT_RDWR);
        ::close(m_listener);
        m_thread.join();
    }
    // The running thread holds this, so the object has to stay where it was built.
    TransactionResponder(const TransactionResponder &) = delete;
    TransactionResponder &operator=(const TransactionResponder &) = delete;

    int port() const { return m_port; }
    std::vector<std::string> requests()
    {
        // The copy is made under the lock because the serving thread may be adding a request at
        // the same moment.
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

  private:
    // Runs on the responder's own thread and serves one client. accept() fails when the destructor
    // shuts the listener down, which ends the thread without a client.
    void serve()
    {
        const int client = accept(m_listener, nullptr, nullptr);
        if (client < 0)
            return;
        standin::TdsPackets packets(client, 0);
        // Each step of the handshake runs only if the one before it succeeded. Another packet type
        // or a failed send skips the requests, and the client is closed on either path.
        if (isType(packets.read(), PacketType::PreLogin) && packets.send(standin::preLoginAnswer(15, 0, 2000)) &&
            isType(packets.read(), PacketType::Login7) && packets.send(loginAnswer()))
            answerRequests(packets);
        ::close(client);
    }

    void answerRequests(standin::TdsPackets &packets)
    {
        // One answer goes out for each request until the client is gone or a send fails. Types not
        // handled below still get a plain DONE, so the driver is not left waiting for a reply.
        while (std::optional<standin::TdsMessage> request = packets.read()) {
            TdsWriter out;
            const auto type = static_cast<PacketType>(request->type);
            if (type == PacketType::TransactionManager)
                transaction(request->payload, out);
            else if (type == PacketType::SqlBatch)
                record("sql: " + batchText(request->payload)), putDone(out, 0);
            else if (type == PacketType::Attention)
                putDone(out, standin::done::kAttention);
            else
                putDone(out, 0);
            if (!packets.send(out.bytes()))
                return;
        }
    }

    // Reads the request in the order of its fields, records it, and answers with the changes of
    // transaction the driver has to follow.
    void transaction(const std::string &payload, TdsWriter &out)
    {
        TdsReader reader(payload);
        // Unreadable headers or a payload that is too short give 0, which is recorded as "tm 0".
        const std::uint16_t kind = reader.skipAllHeaders() ? reader.u16().value_or(0) : 0;
        // commit and rollback: name (B_VARCHAR, empty here), then whether a new one begins
        const bool beginsNew = kind != kBeginTransaction && reader.bVarchar() && reader.u8().value_or(0) == 1;
        std::string name = kind == kBeginTransaction ? "begin" : kind == kCommitTransaction ? "commit"
                           : kind == kRollbackTransaction                                 ? "rollback"
                                                                                          : "tm " + std::to_string(kind);
        // Recorded before the answer is sent, so once the driver's call has its answer, requests()
        // already holds the entry and the tests need no waiting.
        record(name + (beginsNew ? "+begin" : ""));
        // Returns before any change of transaction is written. The driver therefore keeps its old
        // descriptor and still has a transaction to roll back, even when the request asked for a
        // new one.
        if (kind == kCommitTransaction && m_failCommit) {
            standin::writeMessage(out, 3998, 16, 1, "Uncommittable transaction is detected at the end of the batch.");
            putDone(out, standin::done::kError);
            return;
        }
        // The old transaction has to end before the next begins, as both use m_descriptor. After
        // "begin" it is 1; "commit+begin" ends 1 and then opens 2, and the closing "rollback" ends
        // 2.
        if (kind == kCommitTransaction || kind == kRollbackTransaction)
            putTransactionChange(out,
                                 kind == kCommitTransaction ? EnvChange::CommitTransaction
                                                            : EnvChange::RollbackTransaction,
                                 m_descriptor);
        if (kind == kBeginTransaction || beginsNew)
            putTransactionChange(out, EnvChange::BeginTransaction, ++m_descriptor);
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
    // Used on the serving thread alone, so it needs no lock, unlike m_requests.
    std::uint64_t m_descriptor = 0;
    std::mutex m_mutex;
    std::vector<std::string> m_requests;
    std::thread m_thread;
};

// Uses EXPECT because a function that returns a value cannot use ASSERT. A failed open still
// returns the connection, and the caller has to check connected().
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
    // Brings the connection to the point before a commit, with one transaction begun and one
    // statement sent in it. The responder is built in place because it cannot be copied.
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
    // Declared after server and so destroyed before it. The responder's destructor waits for a
    // thread that reads until its client is gone; the other order would wait with the client still
    // connected.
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
    // Guards the front() below, which needs at least one error.
    ASSERT_FALSE(committed.error().errors.empty());
    EXPECT_EQ(committed.error().errors.front().native, 3998) << committed.error().message();
    // The failed commit leaves descriptor 1 open, "rollback+begin" ends it and opens 2, and the
    // last "rollback" ends 2 as autocommit returns.
    EXPECT_EQ(server->requests(), (std::vector<std::string>{"begin", "sql: insert into T (A) values (1)",
                                                            "commit+begin", "rollback+begin", "rollback"}));
    // Shows that the connection is still usable, both for a plain statement and for a new
    // transaction. Both would add requests, so they come after the comparison.
    EXPECT_TRUE(connection->execute("select 1"));
    EXPECT_TRUE(connection->beginTransaction());
}

} // namespace
} // namespace zuna
