// Column types: TYPE_INFO layouts and value encodings of TDS 7.4.
#include "tools/tds-standin/tds_types.h"

#include "foundation/text_util.h"
#include "tools/tds-standin/tds_tokens.h"
#include "tools/tds-standin/tds_value_text.h"

#include <charconv>
#include <cstring>
#include <map>

namespace zuna::standin {

namespace {

using Base = SqlType::Base;

constexpr std::uint8_t kTokenColMetadata = 0x81;
constexpr std::uint8_t kTokenRow = 0xd1;

// The codes ending in N are nullable forms: a length byte precedes each value, so one code serves
// several widths and length 0 can mean NULL.
constexpr std::uint8_t kIntN = 0x26;
constexpr std::uint8_t kBitN = 0x68;
constexpr std::uint8_t kMoneyN = 0x6e;
constexpr std::uint8_t kDecimalN = 0x6a;
constexpr std::uint8_t kNumericN = 0x6c;
constexpr std::uint8_t kFltN = 0x6d;
constexpr std::uint8_t kDateTimeN = 0x6f;
constexpr std::uint8_t kDateTime2N = 0x2a;
constexpr std::uint8_t kDateN = 0x28;
constexpr std::uint8_t kGuid = 0x24;
constexpr std::uint8_t kNVarChar = 0xe7;
constexpr std::uint8_t kBigVarChar = 0xa7;
constexpr std::uint8_t kNText = 0x63;
constexpr std::uint8_t kBigVarBinary = 0xa5;

constexpr std::uint16_t kFlagNullable = 0x0001;
constexpr std::uint16_t kFlagUpdateableUnknown = 0x0008;
constexpr std::uint16_t kFlagIdentity = 0x0010;
constexpr std::uint16_t kFlagComputed = 0x0020;

// As the declared length of a column this marks a (max) type, whose values then travel in chunks
// through writePlp.
constexpr std::uint16_t kMaxLength = 0xffff;
// All bits set in the eight-byte total length means NULL, which keeps it apart from an empty value
// with total 0.
constexpr std::uint64_t kPlpNull = ~std::uint64_t{0};
constexpr std::size_t kPlpChunk = 1u << 20;

const std::map<std::string, Base> &baseNames()
{
    // The keys are lower case, so a lookup must bring lower-case text, as parseSqlType does.
    static const std::map<std::string, Base> names{
        {"tinyint", Base::TinyInt}, {"smallint", Base::SmallInt}, {"int", Base::Int},
        {"bigint", Base::BigInt}, {"bit", Base::Bit}, {"money", Base::Money},
        {"smallmoney", Base::SmallMoney}, {"decimal", Base::Decimal}, {"numeric", Base::Numeric},
        {"float", Base::Float}, {"real", Base::Real}, {"datetime", Base::DateTime},
        {"datetime2", Base::DateTime2}, {"date", Base::Date}, {"uniqueidentifier", Base::UniqueIdentifier},
        {"nvarchar", Base::NVarChar}, {"varchar", Base::VarChar}, {"ntext", Base::NText},
        {"varbinary", Base::VarBinary},
    };
    return names;
}

std::optional<int> number(std::string_view text)
{
    text = trimView(text);
    int value = 0;
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up: an empty text, "18x" or a number too large for int gives
    // nullopt.
    if (parsed.ec != std::errc() || parsed.ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The "(a,b)" arguments of a type name.
bool applyArguments(SqlType &type, std::string_view arguments)
{
    // Without a comma find returns npos, and substr then takes the whole text as the first
    // argument.
    const std::size_t comma = arguments.find(',');
    const std::string_view first = arguments.substr(0, comma);
    if (type.base == Base::NVarChar || type.base == Base::VarChar || type.base == Base::VarBinary) {
        if (equalsNoCase(trimView(first), "max")) {
            type.length = 0;
            return true;
        }
        const auto n = number(first);
        // The comma expression stores the length only once the checks before it have passed, and
        // yields true. Zero is refused, because a length of 0 already stands for (max).
        return n && *n > 0 && (type.length = *n, true);
    }
    if (type.base == Base::DateTime2) {
        const auto n = number(first);
        return n && *n >= 0 && *n <= 7 && (type.scale = *n, true);
    }
    if (type.base == Base::Decimal || type.base == Base::Numeric) {
        const auto p = number(first);
        // A missing scale counts as 0, so "decimal(18)" is decimal(18,0), while "decimal(18,)" is
        // refused because its second argument is empty.
        const auto s = comma == std::string_view::npos ? std::optional<int>(0) : number(arguments.substr(comma + 1));
        if (!p || !s || *p < 1 || *p > 38 || *s < 0 || *s > *p)
            return false;
        type.precision = *p;
        type.scale = *s;
        return true;
    }
    // Other types take no arguments here, so "int(4)" makes the whole type name invalid.
    return false;
}

// The size includes the sign byte: precision 18 gives 9, one byte of sign and eight of magnitude.
// writeTypeInfo declares this size and writeValue must fill exactly as much.
std::size_t decimalBytes(int precision)
{
    if (precision <= 9)
        return 5;
    if (precision <= 19)
        return 9;
    if (precision <= 28)
        return 13;
    return 17;
}

// The time of day is a count of units of 10^-scale seconds, and the size must hold a full day. At
// scale 2 that is 8,640,000 units, which fit three bytes; at scale 7 it is 864,000,000,000, which
// need five.
std::size_t timeBytes(int scale)
{
    return scale <= 2 ? 3 : scale <= 4 ? 4 : 5;
}

std::uint8_t typeCode(const SqlType &type)
{
    switch (type.base) {
    case Base::TinyInt:
    case Base::SmallInt:
    case Base::Int:
    case Base::BigInt:
        return kIntN;
    case Base::Bit:
        return kBitN;
    case Base::Money:
    case Base::SmallMoney:
        return kMoneyN;
    case Base::Decimal:
        return kDecimalN;
    case Base::Numeric:
        return kNumericN;
    case Base::Float:
    case Base::Real:
        return kFltN;
    case Base::DateTime:
        return kDateTimeN;
    case Base::DateTime2:
        return kDateTime2N;
    case Base::Date:
        return kDateN;
    case Base::UniqueIdentifier:
        return kGuid;
    case Base::NVarChar:
        return kNVarChar;
    case Base::VarChar:
        return kBigVarChar;
    case Base::NText:
        return kNText;
    case Base::VarBinary:
        break;
    }
    return kBigVarBinary;
}

std::size_t fixedSize(Base base)
{
    switch (base) {
    case Base::TinyInt:
    case Base::Bit:
        return 1;
    case Base::SmallInt:
        return 2;
    case Base::Int:
    case Base::SmallMoney:
    case Base::Real:
        return 4;
    // This covers bigint, money, float and datetime; the types with a layout of their own are
    // dealt with before a caller asks for a fixed size.
    default:
        return 8;
    }
}

void writeTypeInfo(TdsWriter &out, const SqlType &type)
{
    out.u8(typeCode(type));
    switch (type.base) {
    case Base::Decimal:
    case Base::Numeric:
        out.u8(static_cast<std::uint8_t>(decimalBytes(type.precision)));
        out.u8(static_cast<std::uint8_t>(type.precision));
        out.u8(static_cast<std::uint8_t>(type.scale));
        return;
    case Base::DateTime2:
        out.u8(static_cast<std::uint8_t>(type.scale));
        return;
    case Base::Date:
        // A date has neither length nor scale in its type information; only its values carry a
        // length byte.
        return;
    case Base::UniqueIdentifier:
        out.u8(16);
        return;
    case Base::NVarChar:
        // The wire counts nvarchar length in bytes, two for each character, so nvarchar(4000) is
        // declared as 8000.
        out.u16(type.length == 0 ? kMaxLength : static_cast<std::uint16_t>(type.length * 2));
        out.raw(kServerCollation);
        return;
    case Base::VarChar:
        out.u16(type.length == 0 ? kMaxLength : static_cast<std::uint16_t>(type.length));
        out.raw(kServerCollation);
        return;
    case Base::VarBinary:
        out.u16(type.length == 0 ? kMaxLength : static_cast<std::uint16_t>(type.length));
        return;
    case Base::NText:
        out.u32(0x7ffffffe);
        out.raw(kServerCollation);
        // Metadata of the old text types names the source table; a client expects the field, so a
        // fixed name fills it.
        out.u8(1); // table name in one part
        out.usVarchar("t");
        return;
    default:
        out.u8(static_cast<std::uint8_t>(fixedSize(type.base)));
        return;
    }
}

std::uint16_t columnFlags(const SqlType &type)
{
    // Identity wins when both flags are set, and it leaves out the nullable bit. Identity and
    // computed columns both lack the updateable bit, so a client sees them as read-only.
    if (type.identity)
        return kFlagIdentity;
    if (type.computed)
        return kFlagComputed | kFlagNullable;
    return kFlagNullable | kFlagUpdateableUnknown;
}

void writePlp(TdsWriter &out, const std::optional<std::string> &bytes)
{
    if (!bytes) {
        out.u64(kPlpNull);
        return;
    }
    // The total length comes first, then chunks each with a length of its own, then a zero length
    // as the end mark. A value of 2.5 MiB goes as chunks of 1, 1 and 0.5 MiB; an empty one is a
    // total of 0 followed directly by the end mark. NULL has no end mark.
    out.u64(bytes->size());
    for (std::size_t pos = 0; pos < bytes->size(); pos += kPlpChunk) {
        const std::string_view chunk = std::string_view(*bytes).substr(pos, kPlpChunk);
        out.u32(static_cast<std::uint32_t>(chunk.size()));
        out.raw(chunk);
    }
    out.u32(0);
}

void writeVariable(TdsWriter &out, const SqlType &type, const std::optional<std::string> &bytes)
{
    // The form must agree with the length that writeTypeInfo declared: a client reads chunks only
    // for a column declared as (max).
    if (type.length == 0) {
        writePlp(out, bytes);
        return;
    }
    if (!bytes) {
        // In the two-byte form this length means NULL, whereas an empty value has length 0.
        out.u16(0xffff);
        return;
    }
    out.u16(static_cast<std::uint16_t>(bytes->size()));
    out.raw(*bytes);
}

void writeLittleEndian(TdsWriter &out, Magnitude value, std::size_t bytes)
{
    // The lowest byte goes first and exactly the given number of bytes is written: 258 in four
    // bytes is 02 01 00 00.
    for (std::size_t i = 0; i < bytes; ++i) {
        out.u8(static_cast<std::uint8_t>(value & 0xff));
        value >>= 8;
    }
}

// Encodes a value as its column type stores it: varchar in code page 1250, varbinary as the bytes
// of the text unchanged, the rest as two-byte characters. A failed code page conversion gives
// nullopt, which writeValue turns into a refusal.
std::optional<std::string> textBytes(const SqlType &type, const std::string &text)
{
    if (type.base == Base::VarChar)
        return codePageBytes(text);
    if (type.base == Base::VarBinary)
        return text;
    return utf8ToUcs2Bytes(text);
}

bool writeFixedValue(TdsWriter &out, const SqlType &type, const std::string &text)
{
    const std::size_t size = fixedSize(type.base);
    switch (type.base) {
    case Base::TinyInt:
    case Base::SmallInt:
    case Base::Int:
    case Base::BigInt: {
        const auto v = wholeValue(text);
        if (!v)
            return false;
        out.u8(static_cast<std::uint8_t>(size));
        // Going through the unsigned type keeps the two's complement bits, so -2 as smallint is
        // written as fe ff.
        writeLittleEndian(out, static_cast<Magnitude>(static_cast<std::uint64_t>(*v)), size);
        return true;
    }
    case Base::Bit: {
        const bool on = text == "1" || equalsNoCase(text, "true");
        // Text that is neither on nor off is refused instead of being read as false.
        if (!on && text != "0" && !equalsNoCase(text, "false"))
            return false;
        out.u8(1);
        out.u8(on ? 1 : 0);
        return true;
    }
    case Base::Money:
    case Base::SmallMoney: {
        // Money is a whole count of ten-thousandths: "12.5" becomes 125000. A fifth decimal other
        // than zero makes scaledValue refuse the text.
        const auto v = scaledValue(text, 4);
        if (!v)
            return false;
        const auto magnitude = static_cast<std::int64_t>(v->magnitude);
        const std::int64_t units = v->negative ? -magnitude : magnitude;
        out.u8(static_cast<std::uint8_t>(size));
        if (size == 4) {
            out.u32(static_cast<std::uint32_t>(units));
            return true;
        }
        // The eight bytes of money go as two 32-bit halves, the high half first, so a plain u64
        // would swap them for the client.
        out.u32(static_cast<std::uint32_t>(static_cast<std::uint64_t>(units) >> 32));
        out.u32(static_cast<std::uint32_t>(units));
        return true;
    }
    case Base::Float:
    case Base::Real: {
        const std::string trimmedText(trimView(text));
        char *end = nullptr;
        const double v = std::strtod(trimmedText.c_str(), &end);
        // strtod stops at the first character it cannot use, so the end must be the terminator.
        // Empty text passes that test too and needs its own check.
        if (trimmedText.empty() || *end != '\0')
            return false;
        out.u8(static_cast<std::uint8_t>(size));
        if (size == 4) {
            // A real is narrowed to float first, since the bits copied must be those of the
            // four-byte form.
            const float f = static_cast<float>(v);
            std::uint32_t bits = 0;
            std::memcpy(&bits, &f, 4);
            out.u32(bits);
            return true;
        }
        std::uint64_t bits = 0;
        std::memcpy(&bits, &v, 8);
        out.u64(bits);
        return true;
    }
    default:
        return false;
    }
}

// Writes one value with its length prefix, or returns false before any byte of that value is out.
// The first switch takes the types with their own way to mark NULL; the others share the zero
// length byte.
bool writeValue(TdsWriter &out, const SqlType &type, const DbValue &value)
{
    switch (type.base) {
    case Base::NVarChar:
    case Base::VarChar:
    case Base::VarBinary: {
        std::optional<std::string> bytes;
        // A NULL value leaves bytes empty and goes on to be written as NULL; only a present value
        // whose conversion fails is refused.
        if (value && !(bytes = textBytes(type, *value)))
            return false;
        // The limit is in encoded bytes, so nvarchar(3) admits six. A (max) column has no limit
        // here.
        if (type.length != 0 && bytes && bytes->size() > (type.base == Base::NVarChar ? 2u : 1u) * type.length)
            return false;
        writeVariable(out, type, bytes);
        return true;
    }
    case Base::NText: {
        if (!value) {
            // For ntext the first byte is the length of the text pointer, and 0 means NULL.
            out.u8(0);
            return true;
        }
        const std::string bytes = utf8ToUcs2Bytes(*value);
        // A present ntext value must have a pointer and a timestamp before its length; their
        // contents are fixed filler that holds the layout.
        out.u8(16);
        out.raw(std::string(16, '\x01')); // text pointer
        out.raw(std::string(8, '\0'));    // timestamp
        out.u32(static_cast<std::uint32_t>(bytes.size()));
        out.raw(bytes);
        return true;
    }
    default:
        break;
    }
    // NULL is settled here for all remaining types, so the cases below may dereference value.
    if (!value) {
        out.u8(0);
        return true;
    }
    switch (type.base) {
    case Base::Decimal:
    case Base::Numeric: {
        // For decimal(18,4) the text "-12.5" gives magnitude 125000 with the negative flag set,
        // written as length 9, sign 0 and eight bytes of magnitude.
        const auto v = scaledValue(*value, type.scale);
        if (!v)
            return false;
        const std::size_t bytes = decimalBytes(type.precision);
        out.u8(static_cast<std::uint8_t>(bytes));
        // The sign byte is 1 for zero and positive values and 0 for negative ones.
        out.u8(v->negative ? 0 : 1);
        writeLittleEndian(out, v->magnitude, bytes - 1);
        return true;
    }
    case Base::DateTime: {
        const auto m = momentValue(*value);
        if (!m)
            return false;
        // datetime counts its days from 1900-01-01, so earlier dates give a negative number, while
        // Moment counts from 0001-01-01.
        const std::int64_t days1900 = m->days - daysFromCivil(1900, 1, 1);
        // Converts units of 100 ns to three-hundredths of a second, rounding to the nearest: one
        // second is 10,000,000 units and gives 300, and 3 ms is 30,000 units and gives 1.
        const auto ticks300 = static_cast<std::uint32_t>((m->ticks100ns * 3 + 50'000) / 100'000);
        out.u8(8);
        out.u32(static_cast<std::uint32_t>(static_cast<std::int32_t>(days1900)));
        out.u32(ticks300);
        return true;
    }
    case Base::DateTime2:
    case Base::Date: {
        const auto m = momentValue(*value);
        if (!m)
            return false;
        if (type.base == Base::Date) {
            out.u8(3);
        } else {
            std::int64_t units = m->ticks100ns;
            // Digits beyond the scale are cut off, not rounded: at scale 3 a fraction of 1239999
            // units becomes 123.
            for (int i = type.scale; i < 7; ++i)
                units /= 10;
            // The length covers the time and the three-byte date, so datetime2(7) has 5 + 3 = 8.
            out.u8(static_cast<std::uint8_t>(timeBytes(type.scale) + 3));
            writeLittleEndian(out, static_cast<Magnitude>(units), timeBytes(type.scale));
        }
        // Both types end with the days since 0001-01-01; in datetime2 the time must come before
        // them.
        writeLittleEndian(out, static_cast<Magnitude>(m->days), 3);
        return true;
    }
    case Base::UniqueIdentifier: {
        const auto bytes = guidBytes(*value);
        if (!bytes)
            return false;
        out.u8(16);
        out.raw(*bytes);
        return true;
    }
    default:
        return writeFixedValue(out, type, *value);
    }
}

} // namespace

std::optional<SqlType> parseSqlType(std::string_view text)
{
    std::string lower = toLower(trimView(text));
    SqlType type;
    // The suffixes are tried once each in this order, so "int computed identity" sets both flags.
    // They must be gone before the name is looked up and the closing parenthesis is checked.
    for (const auto &[suffix, flag] : {std::pair{" identity", &SqlType::identity}, {" computed", &SqlType::computed}}) {
        if (lower.ends_with(suffix)) {
            type.*flag = true;
            lower.resize(lower.size() - std::string_view(suffix).size());
        }
    }
    const std::size_t open = lower.find('(');
    // With no parenthesis the whole text is the name; trimming allows a space before one, as in
    // "decimal (18,4)".
    const auto found = baseNames().find(std::string(trimView(std::string_view(lower).substr(0, open))));
    if (found == baseNames().end())
        return std::nullopt;
    type.base = found->second;
    // A bare datetime2 means scale 7, unlike the general default of 0; the other types keep the
    // defaults of SqlType, such as nvarchar of 4000.
    if (type.base == Base::DateTime2)
        type.scale = 7;
    if (open == std::string::npos)
        return type;
    // The opening parenthesis was found and the text ends with the closing one, so the subtraction
    // cannot go below zero. For "nvarchar(max)" it is 13 - 8 - 2 = 3 characters, "max".
    if (!lower.ends_with(')') || !applyArguments(type, std::string_view(lower).substr(open + 1, lower.size() - open - 2)))
        return std::nullopt;
    return type;
}

SqlType defaultSqlType(const DbColumn &column)
{
    // Text columns keep the default nvarchar(4000); LongText differs only in its length of 0,
    // which makes it nvarchar(max).
    SqlType type;
    switch (column.type) {
    case DbColumnType::Integer:
        type.base = Base::BigInt;
        break;
    case DbColumnType::Boolean:
        type.base = Base::Bit;
        break;
    case DbColumnType::Float:
        type.base = Base::Float;
        break;
    case DbColumnType::DateTime:
        type.base = Base::DateTime;
        break;
    case DbColumnType::LongText:
        type.length = 0;
        break;
    case DbColumnType::Bytes:
        type.base = Base::VarBinary;
        type.length = 0;
        break;
    case DbColumnType::Text:
        break;
    }
    // A read-only column travels as an identity column, so columnFlags also reports it as not
    // nullable.
    type.identity = column.readOnly;
    return type;
}

void writeColumnMetadata(TdsWriter &out, const std::vector<DbColumn> &columns, const std::vector<SqlType> &types)
{
    out.u8(kTokenColMetadata);
    out.u16(static_cast<std::uint16_t>(columns.size()));
    // types must hold an entry for every column, in the same order, and the same types must go to
    // writeRow, because a client decodes the rows by this metadata.
    for (std::size_t i = 0; i < columns.size(); ++i) {
        out.u32(0); // user type
        out.u16(columnFlags(types[i]));
        writeTypeInfo(out, types[i]);
        out.bVarchar(columns[i].name);
    }
}

bool writeRow(TdsWriter &out, const std::vector<SqlType> &types, const DbRow &row, std::string &why)
{
    out.u8(kTokenRow);
    for (std::size_t i = 0; i < types.size(); ++i) {
        // A row shorter than the column list is filled up with NULL, and surplus values are
        // ignored.
        const DbValue value = i < row.size() ? row[i] : DbValue();
        if (!writeValue(out, types[i], value)) {
            why = "value '" + value.value_or("") + "' does not fit column " + std::to_string(i + 1);
            // The row token and the values before this one are already in out, so the caller must
            // not send them as a complete row.
            return false;
        }
    }
    return true;
}

} // namespace zuna::standin
