// The ODBC driver manager of Windows answers, and a driver that is not installed fails the
// open with the manager's diagnostic instead of a crash.
#include "database/odbc/odbc_connection.h"

#include <gtest/gtest.h>

namespace zuna::test {
namespace {

TEST(WindowsOdbcTest, MissingDriverFailsWithItsDiagnostic)
{
    OdbcConnectionFactory factory(2);
    auto connection = factory.create();
    ASSERT_NE(connection, nullptr);
    connection->setConnectionString("Driver={Zuna Driver That Is Not Installed};Server={127.0.0.1};UID={sa};PWD={x}");
    auto opened = connection->open();
    ASSERT_FALSE(opened.has_value());
    EXPECT_FALSE(connection->connected());
    ASSERT_FALSE(opened.error().errors.empty());
    EXPECT_FALSE(opened.error().message().empty());
    // IM002 from the Windows manager; Wine hands the call to the host's manager, which says
    // 01000 "Can't open lib".
    const std::string state = opened.error().errors[0].sqlState;
    EXPECT_TRUE(state == "IM002" || state == "01000") << state << " " << opened.error().message();
    EXPECT_EQ(opened.error().message().find("x}"), std::string::npos) << "the password reached the error text";
}

TEST(WindowsOdbcTest, DriverListAnswers)
{
    auto registered = isOdbcDriverRegistered("Zuna Driver That Is Not Installed");
    ASSERT_TRUE(registered.has_value()) << registered.error().message();
    EXPECT_FALSE(*registered);
}

} // namespace
} // namespace zuna::test
