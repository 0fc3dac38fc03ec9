// Number texts of the edit control: normalising and digit groups.
#include "ui/number_text.h"

#include <gtest/gtest.h>

namespace zuna {
namespace {

// Checks the number text functions with tables of inputs and expected results. They work on plain
// strings and get the decimal separator as an argument, so no control and no system setting is
// needed.
struct FormatCase {
    const char *text;
    int decimals;
    int decimalsShown;
    const char *expected; // nullptr: not a number
};

class FormatNumberTextTest : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatNumberTextTest, NormalisesTheText)
{
    const FormatCase &c = GetParam();
    // decimals says how many digits are kept, decimalsShown how many are written: 3,14159 with 2
    // and 4 is cut to 3,14 and padded to 3,1400.
    const std::optional<QString> result =
        FormatNumberText(QString::fromUtf8(c.text), u',', c.decimals, c.decimalsShown);
    // Must return here, since there is no text to compare when the result is empty.
    if (!c.expected) {
        EXPECT_FALSE(result.has_value()) << c.text;
        return;
    }
    ASSERT_TRUE(result.has_value()) << c.text;
    EXPECT_EQ(result->toStdString(), c.expected) << c.text;
}

// Digits are cut, not rounded: 12,345 gives 12,34. An empty text stays empty, while a lone minus
// reads as zero. The number with 21 digits fits no 64-bit integer and comes back whole.
const FormatCase kFormatCases[] = {
    {"", 2, 2, ""},
    {"12,345", 2, 2, "12,34"},
    {"12", 2, 2, "12,00"},
    {"0012,345", 2, 2, "12,34"},
    {"-0,00", 2, 2, "0,00"},
    {"-5", 2, 2, "-5,00"},
    {"3,14159", 2, 4, "3,1400"},
    {"12,7", 0, 0, "12"},
    {"12", 0, 2, "12,00"},
    {"007", 0, 0, "7"},
    {"000", 0, 0, "0"},
    {"12,34567890123456", 0, 0, "12"}, // the whole decimal part goes
    {",5", 2, 2, "0,50"},              // an empty integer part reads as 0
    {"-,5", 2, 2, "-0,50"},
    {"-", 2, 2, "0,00"},
    {"123456789012345678901", 0, 0, "123456789012345678901"},
    {"12a", 2, 2, nullptr},
    {"12,3x", 2, 2, nullptr},
    {"1-2", 2, 2, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Cases, FormatNumberTextTest, testing::ValuesIn(kFormatCases));

// A numberCount of 0 switches the grouping off.
struct GroupCase {
    const char *text;
    int decimalsShown;
    int numberCount;
    const char *expected;
};

class GroupDigitsTest : public testing::TestWithParam<GroupCase> {};

TEST_P(GroupDigitsTest, SplitsTheIntegerPart)
{
    const GroupCase &c = GetParam();
    EXPECT_EQ(GroupDigits(QString::fromUtf8(c.text), u',', c.decimalsShown, c.numberCount, u' ').toStdString(),
              c.expected);
}

// Groups are counted from the right: 123456 in twos gives 12 34 56. With no decimals shown the
// separator goes too.
const GroupCase kGroupCases[] = {
    {"1234567,50", 2, 3, "1 234 567,50"}, {"123,00", 2, 3, "123,00"},
    {"-123,00", 2, 3, "-123,00"}, // the minus stands outside the groups
    {"-1234,00", 2, 3, "-1 234,00"},      {"1234,5678", 0, 3, "1 234"},
    {"1234,5678", 2, 3, "1 234,56"},      {"1234567", 0, 0, "1234567"},
    {"123456", 0, 2, "12 34 56"},         {"", 2, 3, ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, GroupDigitsTest, testing::ValuesIn(kGroupCases));

TEST(ShortestNumberTest, UsesTheDecimalSeparator)
{
    EXPECT_EQ(shortestNumber(100, u',').toStdString(), "100");
    EXPECT_EQ(shortestNumber(1.5, u',').toStdString(), "1,5");
    EXPECT_EQ(shortestNumber(-5, u',').toStdString(), "-5");
    // A failed read would turn into 0 here and fail the comparison.
    EXPECT_EQ(readNumber(QStringLiteral("-12,5"), u',').value_or(0), -12.5);
    EXPECT_FALSE(readNumber(QStringLiteral("12.5"), u',').has_value());
}

} // namespace
} // namespace zuna
