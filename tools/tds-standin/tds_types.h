// SQL Server column types of result sets: their metadata and their values on the wire.
#pragma once

#include "foundation/db_result_set.h"
#include "tools/tds-standin/tds_buffer.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zuna::standin {

struct SqlType {
    enum class Base {
        TinyInt, SmallInt, Int, BigInt, Bit, Money, SmallMoney, Decimal, Numeric, Float, Real,
        DateTime, DateTime2, Date, UniqueIdentifier, NVarChar, VarChar, NText, VarBinary,
    };
    Base base = Base::NVarChar;
    int length = 4000; // characters or bytes of (n)var types; 0 for (max)
    int precision = 18;
    int scale = 0;
    bool identity = false;
    bool computed = false;
};

// "int", "decimal(18,4)", "nvarchar(max)", "datetime2(7)", "int identity", "int computed", ...
std::optional<SqlType> parseSqlType(std::string_view text);
// What a column of the in-process fake's kinds travels as.
SqlType defaultSqlType(const DbColumn &column);

// A whole COLMETADATA token.
void writeColumnMetadata(TdsWriter &out, const std::vector<DbColumn> &columns, const std::vector<SqlType> &types);
// One ROW token; false (with why) when a value's text does not fit its type.
bool writeRow(TdsWriter &out, const std::vector<SqlType> &types, const DbRow &row, std::string &why);

} // namespace zuna::standin
