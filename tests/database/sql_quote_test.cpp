// SQL quoting.
#include "database/sql_quote.h"

#include <gtest/gtest.h>

namespace zuna {
namespace {

// Checks that quoting doubles a closing bracket or apostrophe, so text cannot end its identifier
// or literal early.
TEST(SqlQuoteTest, DoublesTheClosingCharacter)
{
    EXPECT_EQ(quoteIdentifier("zIvuz_A"), "[zIvuz_A]");
    EXPECT_EQ(quoteIdentifier("a]; DROP DATABASE x;--"), "[a]]; DROP DATABASE x;--]");
    EXPECT_EQ(quoteLiteral("O'Brien"), "'O''Brien'");
    EXPECT_EQ(quoteLiteral(""), "''");
}

} // namespace
} // namespace zuna
