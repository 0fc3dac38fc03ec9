// Execution of a batch and the reading of its first result set over ODBC.
#include "database/odbc/odbc_batch.h"

#include "database/odbc/odbc_text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace zuna {

namespace {

// SQL Server's xml type, as the Microsoft driver reports it.
constexpr SQLSMALLINT kSsXml = -152;

constexpr std::size_t kChunkBytes = 64 * 1024;

// The buffer values are read through, one per result set; left uninitialised, as the driver
// writes it before it is read.
class ChunkBuffer {
  public:
    char *data() { return m_bytes.get(); }
    std::size_t size() const { return kChunkBytes; }

  private:
    std::unique_ptr<char[]> m_bytes = std::make_unique_for_overwrite<char[]>(kChunkBytes);
};

DbColumnType columnTypeOf(SQLSMALLINT sqlType, SQLULEN size, SQLSMALLINT digits)
{
    switch (sqlType) {
    case SQL_BIT:
        return DbColumnType::Boolean;
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
        return DbColumnType::Integer;
    case SQL_DECIMAL:
    case SQL_NUMERIC:
        return digits == 0 ? DbColumnType::Integer : DbColumnType::Float;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return DbColumnType::Float;
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIMESTAMP:
    case SQL_DATETIME:
        return DbColumnType::DateTime;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
        return DbColumnType::Bytes;
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR:
    case kSsXml:
        return DbColumnType::LongText;
    case SQL_VARCHAR:
    case SQL_WVARCHAR:
        return size == 0 ? DbColumnType::LongText : DbColumnType::Text; // (max) types
    default:
        return DbColumnType::Text; // char, guid, time, datetimeoffset, sql_variant, ...
    }
}

SQLLEN numericAttribute(const OdbcHandle &statement, SQLUSMALLINT column, SQLUSMALLINT field)
{
    SQLLEN value = 0;
    SQLColAttributeW(statement.get(), column, field, nullptr, 0, nullptr, &value);
    return value;
}

// sqlType: the column's SQL type as the driver describes it.
std::expected<DbColumn, DbFailure> describeColumn(const OdbcHandle &statement, SQLUSMALLINT column, SQLSMALLINT &sqlType)
{
    std::u16string name(256, u'\0');
    SQLSMALLINT nameLength = 0;
    SQLULEN size = 0;
    SQLSMALLINT digits = 0;
    SQLSMALLINT nullable = 0;
    auto describe = [&] {
        return SQLDescribeColW(statement.get(), column, reinterpret_cast<SQLWCHAR *>(name.data()),
                               static_cast<SQLSMALLINT>(name.size()), &nameLength, &sqlType, &size, &digits, &nullable);
    };
    SQLRETURN rc = describe();
    if (SQL_SUCCEEDED(rc) && nameLength >= static_cast<SQLSMALLINT>(name.size())) {
        name.assign(static_cast<std::size_t>(nameLength) + 1, u'\0');
        rc = describe();
    }
    if (!SQL_SUCCEEDED(rc))
        return std::unexpected(odbcFailure(statement));
    name.resize(std::min<std::size_t>(static_cast<std::size_t>(nameLength), name.size()));
    const bool identity = numericAttribute(statement, column, SQL_DESC_AUTO_UNIQUE_VALUE) == SQL_TRUE;
    const bool computed = numericAttribute(statement, column, SQL_DESC_UPDATABLE) == SQL_ATTR_READONLY;
    return DbColumn{utf16ToUtf8(name), columnTypeOf(sqlType, size, digits), identity || computed};
}

// A value read whole: UTF-16 text as UTF-8, bytes as they are.
std::optional<std::string> wholeValue(std::string_view raw, SQLSMALLINT cType)
{
    if (cType != SQL_C_WCHAR)
        return std::string(raw);
    return utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t *>(raw.data()), raw.size() / 2));
}

// Reads a value in chunks until the driver has no more; text as UTF-16, bytes raw.
// unitBytes: 2 for SQL_C_WCHAR (whose chunks end in a terminator), 1 for SQL_C_BINARY.
// buffer is the result set's chunk buffer, reused for every value.
std::expected<std::optional<std::string>, DbFailure> readChunks(const OdbcHandle &statement, SQLUSMALLINT column,
                                                                SQLSMALLINT cType, std::size_t unitBytes,
                                                                ChunkBuffer &buffer)
{
    std::string raw;
    const std::size_t terminator = cType == SQL_C_WCHAR ? unitBytes : 0;
    for (bool firstChunk = true;; firstChunk = false) {
        SQLLEN indicator = 0;
        const SQLRETURN rc =
            SQLGetData(statement.get(), column, cType, buffer.data(), static_cast<SQLLEN>(buffer.size()), &indicator);
        if (rc == SQL_NO_DATA)
            break;
        if (!SQL_SUCCEEDED(rc))
            return std::unexpected(odbcFailure(statement));
        if (indicator == SQL_NULL_DATA)
            return std::optional<std::string>();
        const bool truncated =
            indicator == SQL_NO_TOTAL || static_cast<std::size_t>(indicator) > buffer.size() - terminator;
        const std::size_t bytes = truncated ? buffer.size() - terminator : static_cast<std::size_t>(indicator);
        if (firstChunk && rc == SQL_SUCCESS) // the whole value in one chunk: no copy before the conversion
            return wholeValue(std::string_view(buffer.data(), bytes - bytes % unitBytes), cType);
        if (firstChunk && indicator != SQL_NO_TOTAL)
            raw.reserve(static_cast<std::size_t>(indicator)); // a long value grows once, not by doubling
        raw.append(buffer.data(), bytes - bytes % unitBytes);
        if (rc == SQL_SUCCESS)
            break;
    }
    if (cType != SQL_C_WCHAR)
        return std::optional<std::string>(std::move(raw));
    return wholeValue(raw, cType);
}

// "yyyy-mm-dd hh:mm:ss.fff"
std::expected<std::optional<std::string>, DbFailure> readTimestamp(const OdbcHandle &statement, SQLUSMALLINT column)
{
    SQL_TIMESTAMP_STRUCT ts{};
    SQLLEN indicator = 0;
    const SQLRETURN rc = SQLGetData(statement.get(), column, SQL_C_TYPE_TIMESTAMP, &ts, sizeof ts, &indicator);
    if (!SQL_SUCCEEDED(rc))
        return std::unexpected(odbcFailure(statement));
    if (indicator == SQL_NULL_DATA)
        return std::optional<std::string>();
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02u:%02u:%02u.%03u", static_cast<int>(ts.year), ts.month, ts.day,
                  ts.hour, ts.minute, ts.second, static_cast<unsigned>(ts.fraction / 1000000));
    return std::optional<std::string>(text);
}

// Whole numbers and bits read as numbers and written out here: the driver's own text for
// them goes through its number formatting and its character conversion, per value.
std::expected<std::optional<std::string>, DbFailure> readNumber(const OdbcHandle &statement, SQLUSMALLINT column,
                                                                bool bit)
{
    std::int64_t number = 0;
    unsigned char flag = 0;
    SQLLEN indicator = 0;
    const SQLRETURN rc = bit ? SQLGetData(statement.get(), column, SQL_C_BIT, &flag, sizeof flag, &indicator)
                             : SQLGetData(statement.get(), column, SQL_C_SBIGINT, &number, sizeof number, &indicator);
    if (!SQL_SUCCEEDED(rc))
        return std::unexpected(odbcFailure(statement));
    if (indicator == SQL_NULL_DATA)
        return std::optional<std::string>();
    if (bit)
        return std::optional<std::string>(flag ? "1" : "0");
    char text[24];
    const auto written = std::to_chars(text, text + sizeof text, number);
    return std::optional<std::string>(std::string(text, written.ptr));
}

bool isWholeNumberType(SQLSMALLINT sqlType)
{
    return sqlType == SQL_TINYINT || sqlType == SQL_SMALLINT || sqlType == SQL_INTEGER || sqlType == SQL_BIGINT;
}

std::expected<std::optional<std::string>, DbFailure> readValue(const OdbcHandle &statement, SQLUSMALLINT column,
                                                               DbColumnType type, SQLSMALLINT sqlType,
                                                               ChunkBuffer &buffer)
{
    if (isWholeNumberType(sqlType) || sqlType == SQL_BIT)
        return readNumber(statement, column, sqlType == SQL_BIT);
    if (type == DbColumnType::Bytes)
        return readChunks(statement, column, SQL_C_BINARY, 1, buffer);
    if (type == DbColumnType::DateTime)
        return readTimestamp(statement, column);
    return readChunks(statement, column, SQL_C_WCHAR, sizeof(SQLWCHAR), buffer);
}

// The rows are kept, or handed to visit one at a time and let go.
std::expected<DbResultSet, DbFailure> readResultSet(const OdbcHandle &statement, SQLSMALLINT columnCount,
                                                    const DbConnection::RowVisitor *visit)
{
    std::vector<DbColumn> columns;
    std::vector<SQLSMALLINT> sqlTypes(static_cast<std::size_t>(columnCount));
    for (SQLSMALLINT i = 1; i <= columnCount; ++i) {
        auto column = describeColumn(statement, static_cast<SQLUSMALLINT>(i), sqlTypes[static_cast<std::size_t>(i - 1)]);
        if (!column)
            return std::unexpected(column.error());
        columns.push_back(std::move(*column));
    }
    std::vector<DbRow> rows;
    std::optional<DbResultSet> current;
    if (visit)
        current.emplace(columns, std::vector<DbRow>{});
    ChunkBuffer buffer;
    for (;;) {
        const SQLRETURN rc = SQLFetch(statement.get());
        if (rc == SQL_NO_DATA)
            break;
        if (!SQL_SUCCEEDED(rc))
            return std::unexpected(odbcFailure(statement));
        DbRow row;
        row.reserve(columns.size());
        for (std::size_t i = 0; i < columns.size(); ++i) {
            auto value = readValue(statement, static_cast<SQLUSMALLINT>(i + 1), columns[i].type, sqlTypes[i], buffer);
            if (!value)
                return std::unexpected(value.error());
            row.push_back(std::move(*value));
        }
        if (!visit) {
            rows.push_back(std::move(row));
            continue;
        }
        current->replaceRows(std::move(row));
        (*visit)(*current);
    }
    return DbResultSet(std::move(columns), std::move(rows));
}

// After these the batch cannot go on: the connection is gone, or the driver cancelled it.
bool endsTheBatch(const std::vector<DbError> &errors)
{
    if (errors.empty())
        return true;
    for (const DbError &error : errors) {
        const std::string &s = error.sqlState;
        if (s.starts_with("08") || s == "HYT00" || s == "HYT01" || s == "HY008" || s == "HY010" || s == "24000")
            return true;
    }
    return false;
}

// Collects the results of one batch.
class BatchWalk {
  public:
    BatchWalk(const OdbcHandle &statement, bool keepRows, const DbConnection::RowVisitor *visit)
        : m_statement(statement), m_keepRows(keepRows || visit), m_visit(visit)
    {
    }

    // Handles the return code of the last execute or SQLMoreResults; false when done.
    bool step(SQLRETURN rc)
    {
        if (rc == SQL_NO_DATA)
            return false;
        if (!SQL_SUCCEEDED(rc))
            return fail(odbcFailure(m_statement));
        SQLSMALLINT columnCount = 0;
        if (!SQL_SUCCEEDED(SQLNumResultCols(m_statement.get(), &columnCount)))
            return fail(odbcFailure(m_statement));
        if (columnCount > 0 && m_keepRows && !m_first) {
            auto rows = readResultSet(m_statement, columnCount, m_visit);
            if (!rows)
                return fail(rows.error());
            m_first = std::move(*rows);
        }
        return true;
    }

    std::expected<DbResultSet, DbFailure> result()
    {
        if (m_failed)
            return std::unexpected(DbFailure{m_errors.empty() ? DbFailureKind::NoErrorObject : DbFailureKind::Driver,
                                             std::move(m_errors)});
        return m_first ? std::move(*m_first) : DbResultSet();
    }

  private:
    // Keeps the errors and goes on with the rest of the batch unless it cannot.
    bool fail(DbFailure failure)
    {
        m_failed = true;
        const bool last = endsTheBatch(failure.errors);
        m_errors.insert(m_errors.end(), failure.errors.begin(), failure.errors.end());
        return !last;
    }

    const OdbcHandle &m_statement;
    bool m_keepRows;
    const DbConnection::RowVisitor *m_visit;
    bool m_failed = false;
    std::vector<DbError> m_errors;
    std::optional<DbResultSet> m_first;
};

} // namespace

std::expected<DbResultSet, DbFailure> runOdbcBatch(const OdbcHandle &statement, std::string_view sql, bool keepRows,
                                                   const DbConnection::RowVisitor *visit)
{
    std::u16string text = utf8ToUtf16(sql);
    BatchWalk walk(statement, keepRows, visit);
    SQLRETURN rc = SQLExecDirectW(statement.get(), reinterpret_cast<SQLWCHAR *>(text.data()),
                                  static_cast<SQLINTEGER>(text.size()));
    while (walk.step(rc))
        rc = SQLMoreResults(statement.get());
    return walk.result();
}

} // namespace zuna
