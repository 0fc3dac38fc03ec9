// Rowversion (timestamp) columns: the server fills them, an INSERT may not name them.
#pragma once

#include "tests/support/fake_rules.h"

#include <string>

namespace zuna::standin {

// Whether a column type is a rowversion ("timestamp", "rowversion").
bool isRowversionType(const std::string &sqlType);
// 273: an INSERT's column list names a rowversion column.
test::FakeAnswer explicitRowversionRefused();

} // namespace zuna::standin
