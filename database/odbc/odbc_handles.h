// RAII ownership of ODBC handles and the reading of their diagnostics.
#pragma once

#include "foundation/db_connection.h"
#include "database/odbc/odbc_api.h"

#include <expected>
#include <string>
#include <vector>

namespace zuna {

class OdbcHandle {
  public:
    OdbcHandle() = default;
    OdbcHandle(SQLSMALLINT type, SQLHANDLE handle) : m_type(type), m_handle(handle) {}
    ~OdbcHandle() { reset(); }
    OdbcHandle(OdbcHandle &&other) noexcept;
    OdbcHandle &operator=(OdbcHandle &&other) noexcept;
    OdbcHandle(const OdbcHandle &) = delete;
    OdbcHandle &operator=(const OdbcHandle &) = delete;

    SQLHANDLE get() const { return m_handle; }
    SQLSMALLINT type() const { return m_type; }
    explicit operator bool() const { return m_handle != SQL_NULL_HANDLE; }
    void reset();

  private:
    SQLSMALLINT m_type = 0;
    SQLHANDLE m_handle = SQL_NULL_HANDLE;
};

// An environment for ODBC 3 behaviour.
std::expected<OdbcHandle, DbFailure> allocateEnvironment();
// A connection or statement handle under parent.
std::expected<OdbcHandle, DbFailure> allocateHandle(SQLSMALLINT type, const OdbcHandle &parent);

// Every diagnostic record of the handle, in the order the driver lists them.
std::vector<DbError> odbcDiagnostics(SQLSMALLINT type, SQLHANDLE handle);
// The failure of the last call on the handle: its diagnostics, or no error object at all.
DbFailure odbcFailure(SQLSMALLINT type, SQLHANDLE handle);
inline DbFailure odbcFailure(const OdbcHandle &handle)
{
    return odbcFailure(handle.type(), handle.get());
}

} // namespace zuna
