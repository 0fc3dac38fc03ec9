// The password argument of the automatic modes: read from input, or hidden in the argument
// memory while the arguments keep it.
#include "foundation/program_arguments.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

namespace zuna {
namespace {

// An argument vector in writable memory, as the system hands it to main.
struct Argv {
    explicit Argv(std::vector<std::string> words) : storage(std::move(words))
    {
        for (std::string &word : storage)
            pointers.push_back(word.data());
        pointers.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(storage.size()); }
    std::vector<std::string> storage;
    std::vector<char *> pointers;
};

TEST(PasswordArgumentTest, HiddenInArgumentMemoryButKept)
{
    for (const char *mode : {"/AUTO", "/auto", "/ZUNASTART", "/SLUZBASTART", "/REINSTAUTO"}) {
        Argv argv({"setupzuna", mode, "tajné;heslo} x", "zIvuz_A"});
        std::vector<std::string> arguments = programArguments(argv.argc(), argv.pointers.data());
        std::istringstream input("not read\n");
        takePasswordArgument(argv.argc(), argv.pointers.data(), arguments, input);
        EXPECT_EQ(arguments, (std::vector<std::string>{mode, "tajné;heslo} x", "zIvuz_A"}));
        EXPECT_EQ(std::string(argv.pointers[2]), std::string(std::strlen("tajné;heslo} x"), '*')) << mode;
        EXPECT_EQ(std::string(argv.pointers[3]), "zIvuz_A");
    }
}

TEST(PasswordArgumentTest, DashReadsTheFirstLineOfInput)
{
    Argv argv({"setupzuna", "/AUTO", "-", "zIvuz_A"});
    std::vector<std::string> arguments = programArguments(argv.argc(), argv.pointers.data());
    std::istringstream input("tajné heslo \r\nsecond line\n");
    takePasswordArgument(argv.argc(), argv.pointers.data(), arguments, input);
    EXPECT_EQ(arguments, (std::vector<std::string>{"/AUTO", "tajné heslo ", "zIvuz_A"}));

    // Empty input leaves an empty password: start-up then takes [AUTOSTART] PASSWORD.
    std::vector<std::string> none = {"/AUTO", "-"};
    std::istringstream empty;
    takePasswordArgument(argv.argc(), argv.pointers.data(), none, empty);
    EXPECT_EQ(none, (std::vector<std::string>{"/AUTO", ""}));
}

TEST(PasswordArgumentTest, OtherCommandLinesAreLeftAlone)
{
    Argv argv({"setupzuna", "/JINY", "x"});
    std::vector<std::string> arguments = programArguments(argv.argc(), argv.pointers.data());
    std::istringstream input;
    takePasswordArgument(argv.argc(), argv.pointers.data(), arguments, input);
    EXPECT_EQ(std::string(argv.pointers[2]), "x");
    EXPECT_EQ(arguments, (std::vector<std::string>{"/JINY", "x"}));
}

} // namespace
} // namespace zuna
