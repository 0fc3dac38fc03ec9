// The command-line rules against the system: a child started with CreateProcessW reads back
// exactly the arguments that were quoted for it, the same as CommandLineToArgvW splits them.
#include "platform/child_process.h"
#include "foundation/utf8_path.h"
#include "foundation/win_command_line.h"
#include "tests/support/temp_dir.h"
#include "tests/windows/child_role.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace zuna::test {
namespace {

// Proves that arguments quoted by joinArguments survive a real process start. The test runs its
// own program again in the --write-arguments role; the child writes two blocks to a file, its own
// reading first and the system's split second. Both are read back from one stream, so the two
// reads must keep the child's order.
std::vector<std::string> readArgumentBlock(std::istream &in)
{
    std::size_t count = 0;
    in >> count;
    in.get();
    std::vector<std::string> out;
    // A failed read also ends the loop, so a damaged count cannot keep it running.
    for (std::size_t i = 0; i < count && in; ++i) {
        std::size_t length = 0;
        in >> length;
        in.get(); // ':'
        std::string argument(length, '\0');
        // The length is in bytes and the text is read raw, so blanks, tabs and quotes survive:
        // "two words" is stored as 9:two words.
        in.read(argument.data(), static_cast<std::streamsize>(length));
        in.get(); // '\n'
        out.push_back(argument);
    }
    return out;
}

const std::vector<std::string> kHostile = {
    "plain",
    "two words",
    "",
    "quote\"inside",
    "ends with backslash\\",
    "back\\\\slashes\\\\\"quoted",
    "\\\\server\\share\\",
    "Příliš žluťoučký kůň",
    "tab\there",
    "\"",
    "/AUTO",
    "a\"b c\"d\\",
};

TEST(WindowsCommandLineTest, ChildReadsBackEveryHostileArgument)
{
    TempDir dir;
    const std::string outFile = utf8String(dir.path() / "Výstup args.txt");
    std::vector<std::string> arguments = {selfPath(), "--write-arguments", outFile};
    arguments.insert(arguments.end(), kHostile.begin(), kHostile.end());

    auto child = createProcess(selfPath(), joinArguments(arguments), "");
    ASSERT_TRUE(child.has_value()) << child.error().text;
    // The file is complete only once the child has ended.
    ASSERT_EQ(child->waitForExit(), 0);

    std::ifstream in(utf8Path(outFile), std::ios::binary);
    ASSERT_TRUE(in) << "the child wrote nothing";
    const std::vector<std::string> own = readArgumentBlock(in);
    const std::vector<std::string> system = readArgumentBlock(in);
    // The child leaves out the program name, so the comparison starts at the role argument.
    const std::vector<std::string> expected(arguments.begin() + 1, arguments.end());
    EXPECT_EQ(own, expected);
    EXPECT_EQ(system, expected);
}

} // namespace
} // namespace zuna::test
