// ODBC handle ownership and diagnostics.
#include "database/odbc/odbc_handles.h"

#include "database/odbc/odbc_text.h"

#include <algorithm>
#include <utility>

namespace zuna {

// Owns ODBC handles and turns their diagnostics into errors. Each handle has one owner: moving
// empties the source, and reset() frees by handle type. An environment is allocated first, then a
// connection from it, then statements from the connection, and they must be freed in the reverse
// order. Diagnostics are read from a live handle, so they are collected before it is freed.
OdbcHandle::OdbcHandle(OdbcHandle &&other) noexcept
    : m_type(other.m_type), m_handle(std::exchange(other.m_handle, nullptr))
{
}

OdbcHandle &OdbcHandle::operator=(OdbcHandle &&other) noexcept
{
    if (this != &other) {
        // Frees the handle held so far; the self-check above keeps an assignment to itself from
        // freeing its own.
        reset();
        m_type = other.m_type;
        m_handle = std::exchange(other.m_handle, nullptr);
    }
    return *this;
}

void OdbcHandle::reset()
{
    if (m_handle == SQL_NULL_HANDLE)
        return;
    // Results not read to the end are closed first: the driver cancels the rest of the batch.
    if (m_type == SQL_HANDLE_STMT)
        SQLFreeStmt(m_handle, SQL_CLOSE);
    SQLFreeHandle(m_type, m_handle);
    // Makes a second reset() do nothing.
    m_handle = SQL_NULL_HANDLE;
}

std::expected<OdbcHandle, DbFailure> allocateEnvironment()
{
    SQLHANDLE env = SQL_NULL_HANDLE;
    // There is no handle to ask for diagnostics yet, so the error is written by hand.
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        return std::unexpected(
            DbFailure{DbFailureKind::DataAccess, {DbError{"ODBC environment cannot be allocated", 0, "HY001"}}});
    // Owned before the next call, so that a failure there frees it. ODBC requires the version to
    // be set before connections are allocated.
    OdbcHandle handle(SQL_HANDLE_ENV, env);
    const SQLRETURN rc = SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!SQL_SUCCEEDED(rc))
        return std::unexpected(odbcFailure(handle));
    return handle;
}

std::expected<OdbcHandle, DbFailure> allocateHandle(SQLSMALLINT type, const OdbcHandle &parent)
{
    SQLHANDLE handle = SQL_NULL_HANDLE;
    // A failed allocation leaves its diagnostics on the parent.
    if (!SQL_SUCCEEDED(SQLAllocHandle(type, parent.get(), &handle)))
        return std::unexpected(odbcFailure(parent));
    return OdbcHandle(type, handle);
}

std::vector<DbError> odbcDiagnostics(SQLSMALLINT type, SQLHANDLE handle)
{
    std::vector<DbError> errors;
    if (handle == SQL_NULL_HANDLE)
        return errors;
    for (SQLSMALLINT record = 1;; ++record) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        std::u16string message(512, u'\0');
        SQLSMALLINT length = 0;
        SQLRETURN rc =
            SQLGetDiagRecW(type, handle, record, state, &native, reinterpret_cast<SQLWCHAR *>(message.data()),
                           static_cast<SQLSMALLINT>(message.size()), &length);
        // The length leaves out the terminator: a 600-character message needs a buffer of 601.
        // Reading a record does not consume it, so the same number is read again.
        if (rc == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(message.size())) {
            message.assign(static_cast<std::size_t>(length) + 1, u'\0');
            rc = SQLGetDiagRecW(type, handle, record, state, &native, reinterpret_cast<SQLWCHAR *>(message.data()),
                                static_cast<SQLSMALLINT>(message.size()), &length);
        }
        // Normally SQL_NO_DATA after the last record; other failures also end the list.
        if (!SQL_SUCCEEDED(rc))
            return errors;
        message.resize(std::min<std::size_t>(static_cast<std::size_t>(length), message.size()));
        const std::u16string_view stateText(reinterpret_cast<const char16_t *>(state), 5);
        errors.push_back(DbError{utf16ToUtf8(message), static_cast<long>(native), utf16ToUtf8(stateText)});
    }
}

DbFailure odbcFailure(SQLSMALLINT type, SQLHANDLE handle)
{
    std::vector<DbError> errors = odbcDiagnostics(type, handle);
    const DbFailureKind kind = errors.empty() ? DbFailureKind::NoErrorObject : DbFailureKind::Driver;
    return DbFailure{kind, std::move(errors)};
}

} // namespace zuna
