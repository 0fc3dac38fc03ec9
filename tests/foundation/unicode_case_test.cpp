// Names compared without regard to case.
#include "foundation/unicode_case.h"

#include <gtest/gtest.h>

namespace zuna {
namespace {

// Compares names with equalsFolded and folds single strings with foldCase: letter case is ignored
// beyond ASCII too, while accents still tell names apart.
TEST(UnicodeCaseTest, CzechLettersFoldLikeAscii)
{
    EXPECT_TRUE(equalsFolded("zIvuz_ŽLUŤOUČKÝ_KŮŇ", "zivuz_žluťoučký_kůň"));
    EXPECT_TRUE(equalsFolded("ĎÁBELSKÉ_ÓDY_ĚŠŘ", "ďábelské_ódy_ěšř"));
    EXPECT_TRUE(equalsFolded("ПРИВЕТ Ωμέγα", "привет ωμέγα"));
    EXPECT_FALSE(equalsFolded("zIvuz_A", "zIvuz_Á"));
    EXPECT_FALSE(equalsFolded("C", "Č"));
}

TEST(UnicodeCaseTest, InvalidBytesAndFourByteCharactersStayAsTheyAre)
{
    // The stray \xff and the cut-off lead byte \xc3 pass through unchanged beside the folded A.
    EXPECT_EQ(foldCase("A\xff\xc3"), "a\xff\xc3");
    EXPECT_EQ(foldCase("X\xF0\x9F\x98\x80"), "x\xF0\x9F\x98\x80");
}

} // namespace
} // namespace zuna
