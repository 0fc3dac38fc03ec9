// The nesting depth of JSON texts read back.
#include "foundation/json_nesting.h"

#include <gtest/gtest.h>

#include <string>

namespace zuna {
namespace {

// Depth is the largest number of { and [ open at once: the first nested text reaches 5, and ["x"]
// in place of "x" makes it 6. An escaped quote does not end a string, so the brackets after it
// stay uncounted.
TEST(JsonNestingTest, CountsBracketsOutsideStringsOnly)
{
    EXPECT_TRUE(jsonNestingWithin("", 0));
    EXPECT_TRUE(jsonNestingWithin(R"({"runs": [{"databases": [{"name": "x"}]}]})", 5));
    EXPECT_FALSE(jsonNestingWithin(R"({"runs": [{"databases": [{"name": ["x"]}]}]})", 5));
    EXPECT_TRUE(jsonNestingWithin(R"({"a": "[[[[{{{{\"[[[["})", 1));
    EXPECT_TRUE(jsonNestingWithin(R"([1],[2],{"a":3})", 1)) << "siblings do not add up";
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    EXPECT_FALSE(jsonNestingWithin(deep, 5));
    EXPECT_TRUE(jsonNestingWithin(deep, 100000));
}

} // namespace
} // namespace zuna
