// Stored names of zip entries: where they go and which are refused.
#include "platform/zip_entry_path.h"

#include <gtest/gtest.h>

namespace zuna {
namespace {

// Feeds stored entry names to entryComponents and expects either the list of path steps or the
// reason for refusal, then checks which attribute values mark an entry as a link. An entry name is
// thus judged as text, with nothing on disk involved.
struct PathCase {
    const char *name;
    std::expected<std::vector<std::string>, EntryRefusal> expected;
};

class EntryComponentsTest : public testing::TestWithParam<PathCase> {};

TEST_P(EntryComponentsTest, SplitsOrRefuses)
{
    EXPECT_EQ(entryComponents(GetParam().name), GetParam().expected);
}

using Steps = std::vector<std::string>;
const auto kAbsolute = std::unexpected(EntryRefusal::AbsolutePath);
const auto kOutside = std::unexpected(EntryRefusal::LeavesDestination);

// Both slashes separate steps; empty and "." steps vanish. A drive letter is refused even after
// another step, and ".." even where "a/../b" would stay inside. Steps of dots with more dots or
// trailing blanks are refused as well, while "x..y" is an ordinary name.
const PathCase kPathCases[] = {
    {"a.txt", Steps{"a.txt"}},
    {"sub/deeper/c.bin", Steps{"sub", "deeper", "c.bin"}},
    {"sub\\win\\d.txt", Steps{"sub", "win", "d.txt"}},
    {"sub/", Steps{"sub"}},
    {"./a//b/./c", Steps{"a", "b", "c"}},
    {"name with blanks/x..y", Steps{"name with blanks", "x..y"}},
    {"/etc/passwd", kAbsolute},
    {"\\\\server\\share\\x", kAbsolute},
    {"\\x", kAbsolute},
    {"C:\\x", kAbsolute},
    {"c:x", kAbsolute},
    {"sub/D:/x", kAbsolute},
    {"..", kOutside},
    {"../x", kOutside},
    {"a/../b", kOutside},
    {"a\\..\\..\\b", kOutside},
    {".. /x", kOutside}, // Windows drops the trailing blank
    {"a/.../b", kOutside},
    {"a/. ", kOutside},
};

INSTANTIATE_TEST_SUITE_P(Cases, EntryComponentsTest, testing::ValuesIn(kPathCases));

TEST(IsLinkEntryTest, OnlyUnixLinkModes)
{
    // The first number is the system that made the entry, 3 being Unix. The mode sits in the upper
    // 16 bits: 0120000 is a link, 0100000 a regular file and 040000 a folder.
    EXPECT_TRUE(isLinkEntry(3, 0120777u << 16));
    EXPECT_FALSE(isLinkEntry(3, 0100644u << 16));
    EXPECT_FALSE(isLinkEntry(3, 040755u << 16));
    EXPECT_FALSE(isLinkEntry(0, 0120777u << 16)); // MS-DOS attributes carry no file type
}

} // namespace
} // namespace zuna
