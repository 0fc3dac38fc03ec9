// send: exactly the configured arguments, the host checked, the wait bounded.
#include "users/message_send.h"

#include "foundation/win_command_line.h"
#include "tests/support/test_context.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace zuna::users {
namespace {

// A message command that writes each argument it gets on a line of its own (NUL-separated).
class SendTest : public ::testing::Test {
  protected:
    SendTest()
    {
        script = t.dir.file("record.py");
        out = t.dir.file("args.out");
        // The arguments are joined by NUL because no argument can contain one, while blanks,
        // quotes and line ends may be part of the text. Nothing follows the last argument.
        std::ofstream(script) << "import sys\nopen(sys.argv[1], 'wb').write('\\0'.join(sys.argv[2:]).encode())\n";
        // The script takes the output path as its first argument and records only what send adds
        // after it.
        setCommand(joinArguments({ZUNA_PYTHON, script, out}));
    }

    void setCommand(const std::string &command)
    {
        // Opening the stream truncates the file, so each call replaces the whole settings, not
        // just the command.
        std::ofstream(t.ctx.state.localSettingsPath) << "[USERS]\nMessageCommand=" << command << "\n";
    }

    std::vector<std::string> recorded() const
    {
        std::ifstream in(out, std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        std::vector<std::string> args;
        std::string arg;
        for (const char c : content.str()) {
            if (c == '\0') {
                args.push_back(arg);
                arg.clear();
            } else {
                arg += c;
            }
        }
        // The last argument has no NUL after it and is added here. Output that does end in NUL
        // therefore yields one more, empty entry, and a missing file yields a single empty one.
        args.push_back(arg);
        return args;
    }

    zuna::test::TestContext t;
    // The flag exists only for its initialiser. Members are initialised in the order of
    // declaration, so this runs after t is built and before the constructor's body.
    bool traced = [this] {
        t.setIni("[DEBUG]\nPriorita=9\n");
        return true;
    }();
    std::string script;
    std::string out;
};

TEST_F(SendTest, HostAndTextArriveAsExactlyTwoArguments)
{
    // Quotes, backslashes before a quote or at the end, shell characters and an empty text: each
    // must arrive unchanged and as one argument.
    const std::string texts[] = {
        "x\" Odpojte",
        "Byl jste odpojen od databáze (zIvuz_'Ž\").Ukončete zuna",
        "a\\\\\" & del *.* | echo %PATH% ; $(reboot) `id`",
        "trailing backslash \\",
        "",
    };
    for (const std::string &text : texts) {
        // Without this, a command that wrote nothing would be compared with the recording of the
        // previous text.
        std::filesystem::remove(out);
        EXPECT_TRUE(send(t.ctx, "PC-ucetni_2.firma.local", text));
        EXPECT_EQ(recorded(), (std::vector<std::string>{"PC-ucetni_2.firma.local", text})) << text;
    }
}

TEST_F(SendTest, HostsThatCouldBeOptionsOrSeveralArgumentsAreRefused)
{
    // A leading dash or slash could be read as an option, and a blank or quote could split the
    // argument.
    for (const std::string host : {"x\" Odpojte", "-rf", "/all", "a b", "počítač", "", "a;b", "*"}) {
        EXPECT_FALSE(acceptableHost(host)) << host;
        EXPECT_FALSE(send(t.ctx, host, "text"));
    }
    // No recording at all shows that the command was not even started for a refused host.
    EXPECT_FALSE(std::filesystem::exists(out));
    // 255 characters is the longest name accepted; one more is refused.
    EXPECT_TRUE(acceptableHost(std::string(255, 'a')));
    EXPECT_FALSE(acceptableHost(std::string(256, 'a')));
}

// A quoted program path with blanks is one program: the planted prefix "/…/Zuna" (the
// unquoted-path fault) must not run, with or without arguments after the path.
TEST_F(SendTest, AQuotedPathWithBlanksRunsThatProgramOnly)
{
    namespace fs = std::filesystem;
    const fs::path folder = t.dir.path() / "Zuna Setup";
    fs::create_directory(folder);
    const fs::path planted = t.dir.path() / "Zuna";
    const fs::path plantedRan = t.dir.path() / "planted.ran";
    std::ofstream(planted) << "#!/bin/sh\ntouch '" << plantedRan.string() << "'\n";
    const fs::path real = folder / "msgcmd";
    // printf puts a NUL after every argument, including the last, so the expected lists below end
    // with an empty entry.
    std::ofstream(real) << "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" << out << "'\n";
    for (const fs::path &program : {planted, real})
        ::chmod(program.c_str(), 0755);

    // Three spellings of the same program: double quotes, single quotes with an argument behind
    // them, and blanks around the quoted path.
    for (const std::string &command : {"\"" + real.string() + "\"", "'" + real.string() + "' --urgent",
                                      "  \"" + real.string() + "\"  "}) {
        fs::remove(out);
        setCommand(command);
        EXPECT_TRUE(send(t.ctx, "PC1", "text")) << command;
        // Arguments from the settings come first, then host and text.
        const std::vector<std::string> expected =
            command.find("--urgent") != std::string::npos ? std::vector<std::string>{"--urgent", "PC1", "text", ""}
                                                           : std::vector<std::string>{"PC1", "text", ""};
        EXPECT_EQ(recorded(), expected) << command;
        EXPECT_FALSE(fs::exists(plantedRan)) << command;
    }
}

TEST_F(SendTest, ACommandThatCannotBeSplitSendsNothing)
{
    // The opening quote is never closed. The refusal goes to the run log only; no message is shown
    // to the user.
    setCommand("\"/opt/Zuna Setup/msgcmd");
    EXPECT_FALSE(send(t.ctx, "PC1", "text"));
    EXPECT_NE(t.runLog().find("nelze použít (neuzavřené uvozovky)"), std::string::npos) << t.runLog();
    EXPECT_TRUE(t.ui.messages.empty());
}

TEST_F(SendTest, NoCommandSendsNothing)
{
    setCommand("");
#ifndef _WIN32
    // An empty command is a valid result with no arguments, unlike one that cannot be split, so it
    // has its own log text.
    ASSERT_TRUE(messageCommand(t.ctx));
    EXPECT_TRUE(messageCommand(t.ctx)->empty());
    EXPECT_FALSE(send(t.ctx, "PC1", "text"));
    EXPECT_NE(t.runLog().find("Zpráva se neposílá"), std::string::npos);
#endif
}

TEST_F(SendTest, ACommandThatDoesNotEndIsLeftAfterTheBound)
{
    // The child would sleep for five seconds, far beyond the 50 ms allowed, so the failure comes
    // from the bound and not from its exit.
    setCommand(joinArguments({ZUNA_PYTHON, "-c", "import time; time.sleep(5)"}));
    EXPECT_FALSE(send(t.ctx, "PC1", "text", std::chrono::milliseconds(50)));
    EXPECT_NE(t.runLog().find("Příkaz zprávy neskončil včas"), std::string::npos);
}

TEST_F(SendTest, ACommandThatCannotStartIsReported)
{
    setCommand("/nonexistent/zuna-message");
    EXPECT_FALSE(send(t.ctx, "PC1", "text"));
    // A failed start is shown to the user, while the unclosed quote above was only logged.
    ASSERT_EQ(t.ui.messages.size(), 1u);
    EXPECT_NE(t.ui.messages[0].text.find("Nelze vytvořit proces"), std::string::npos);
    EXPECT_NE(t.runLog().find("Z TFrm_srvMain.send Komu: PC1 Co text"), std::string::npos);
}

} // namespace
} // namespace zuna::users
