// The stand-in and the context of the wire tests.
#include "tests/wire/wire_fixture.h"

#include "database/connection_routines.h"

namespace zuna::test {

std::vector<long> serverNumbers(const std::vector<DbError> &errors)
{
    std::vector<long> numbers;
    for (const DbError &error : errors) {
        // A native number of 0 marks a line that did not come from the server: errors numbered
        // 18456, 0, 4060 give {18456, 4060}.
        if (error.native != 0)
            numbers.push_back(error.native);
    }
    return numbers;
}

long errorOf(const std::expected<void, DbFailure> &result)
{
    if (result)
        return 0;
    const auto numbers = serverNumbers(result.error().errors);
    // The -1 keeps a failure known only to the driver apart from success, so a test expecting 0
    // cannot pass by mistake.
    return numbers.empty() ? -1 : numbers.front();
}

void WireTest::SetUp()
{
    auto started = server.start();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with port
    // still 0.
    ASSERT_TRUE(started) << started.error();
    port = *started;
    t.ctx.state.FInstal_user = kSqlServerLogin;
}

std::string WireTest::connectionString(const std::string &user, const std::string &password,
                                       const std::string &database)
{
    return SestavCS(t.ctx, "127.0.0.1," + std::to_string(port), user, password, database);
}

std::unique_ptr<DbConnection> WireTest::connect(const std::string &database, const std::string &user,
                                                const std::string &password)
{
    auto connection = factory.create();
    connection->setConnectionString(connectionString(user, password, database));
    // The hooks send SET ARITHABORT ON after the login, so each connection made here has one
    // request behind it before the test's first statement. Tests that count requests depend on
    // this.
    auto opened = connectWithHooks(t.ctx, *connection, ConnectionRole::Data);
    // A failure is only recorded, and the caller still gets a connection object, though one that
    // is not open.
    EXPECT_TRUE(opened) << opened.error().message();
    return connection;
}

std::vector<standin::TranscriptEntry> WireTest::entries(standin::TranscriptEntry::Kind kind) const
{
    std::vector<standin::TranscriptEntry> found;
    for (const auto &entry : server.transcript()) {
        if (entry.kind == kind)
            found.push_back(entry);
    }
    return found;
}

} // namespace zuna::test
