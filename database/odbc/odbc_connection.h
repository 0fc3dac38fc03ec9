// The ODBC backend of the connection contract: unixODBC with FreeTDS here, the Microsoft
// driver on Windows.
#pragma once

#include "foundation/db_connection.h"

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace zuna {

// Seconds an unreachable server or a stalled login may take before the open fails.
inline constexpr int kOdbcLoginTimeoutSeconds = 10;

// Makes ODBC connections. It owns the ODBC environment; connections share it, so it lives
// until the last of them is gone.
class OdbcConnectionFactory final : public DbConnectionFactory {
  public:
    explicit OdbcConnectionFactory(int loginTimeoutSeconds = kOdbcLoginTimeoutSeconds);
    ~OdbcConnectionFactory() override;

    std::unique_ptr<DbConnection> create() override;

    struct Environment;

  private:
    std::shared_ptr<const Environment> m_environment;
    int m_loginTimeoutSeconds;
};

// The DBMS version as the driver reports it, in the form major.minor.build with two, two
// and four digits ("9.0.5000" gives "09.00.5000"; anything after the build is dropped).
// Text that does not start with three numbers stays as it is.
std::string serverVersionText(std::string_view dbmsVersion);

// Whether the driver manager knows a driver of that name (the sections of odbcinst.ini
// under unixODBC), without regard to case.
std::expected<bool, DbFailure> isOdbcDriverRegistered(std::string_view driverName);

} // namespace zuna
