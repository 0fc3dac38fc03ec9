// A stand-in server on an ephemeral port and a context whose connections go through the
// real ODBC driver stack to it, with the connection strings the program builds.
#pragma once

#include "database/odbc/odbc_connection.h"
#include "tests/support/test_context.h"
#include "tools/tds-standin/tds_standin.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace zuna::test {

// The server's numbers of the errors in order; the driver's own lines without a number are left out.
std::vector<long> serverNumbers(const std::vector<DbError> &errors);
// The server's first error number of a failed statement; 0 when it succeeded, -1 for a failure
// with no server number.
long errorOf(const std::expected<void, DbFailure> &result);

class WireTest : public testing::Test {
  protected:
    void SetUp() override;

    // SestavCS for the stand-in with SQL Server authentication.
    std::string connectionString(const std::string &user, const std::string &password, const std::string &database);
    // A connection opened with the connection routines' hooks; fails the test when it cannot.
    std::unique_ptr<DbConnection> connect(const std::string &database = "master", const std::string &user = "sa",
                                          const std::string &password = "heslo");
    // The entries of one kind, in order.
    std::vector<standin::TranscriptEntry> entries(standin::TranscriptEntry::Kind kind) const;

    standin::TdsStandin server;
    OdbcConnectionFactory factory{5};
    TestContext t{&factory};
    int port = 0;
};

} // namespace zuna::test
