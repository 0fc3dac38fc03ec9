// The rowversion type and the server's refusal of an explicit value.
#include "tools/tds-standin/rowversion_columns.h"

#include "foundation/text_util.h"

namespace zuna::standin {

// Trims surrounding whitespace, then compares the whole rest without regard to case: " TimeStamp "
// is a rowversion, "timestamp NOT NULL" is not.
bool isRowversionType(const std::string &sqlType)
{
    const auto begin = sqlType.find_first_not_of(" \t\r\n");
    // A blank type has no first character to start from, and substr at npos would throw; the empty
    // view used instead equals neither name.
    const std::string_view type = begin == std::string::npos
                                      ? std::string_view()
                                      : std::string_view(sqlType).substr(begin, sqlType.find_last_not_of(" \t\r\n") - begin + 1);
    return equalsNoCase(type, "timestamp") || equalsNoCase(type, "rowversion");
}

test::FakeAnswer explicitRowversionRefused()
{
    return test::FakeAnswer::error(273, "Cannot insert an explicit value into a timestamp column. Use INSERT with a "
                                        "column list to exclude the timestamp column, or insert a DEFAULT into the "
                                        "timestamp column.");
}

} // namespace zuna::standin
