// Start-up steps of the setup program.
#include "foundation/startup.h"

#include "foundation/build_stamp.h"
#include "foundation/context.h"
#include "foundation/file_io.h"
#include "foundation/ini_file.h"
#include "foundation/process_memory.h"
#include "foundation/secret_mask.h"
#include "foundation/text_util.h"
#include "foundation/trace_log.h"
#include "foundation/utf8_path.h"
#include "foundation/win_command_line.h"

#include <cstdlib>
#include <filesystem>

namespace zuna {

namespace fs = std::filesystem;

namespace {

std::string argumentOrEmpty(const std::vector<std::string> &arguments, std::size_t index)
{
    // An argument that was not given reads as an empty string, so readRunMode can ask for
    // positions 1 and 2 without checking the count first.
    return index < arguments.size() ? arguments[index] : std::string();
}

std::string megabytes(std::uint64_t bytes)
{
    // Integer division drops the fraction: 1572864 bytes (1.5 MB) gives "1".
    return std::to_string(bytes / 1024 / 1024);
}

} // namespace

void initProgramFolder(SetupState &state, const std::string &programFolder)
{
    state.FTemp = programFolder;
    // Needs FTemp, which it probes for write access, so it runs after the assignment above. Only
    // logs and run records move to the fallback; both settings paths below stay in the program's
    // folder.
    chooseOutputFolder(state);
    state.settingsPath = utf8String(utf8Path(programFolder) / "setupzuna.ini");
    state.localSettingsPath = utf8String(utf8Path(programFolder) / "setupzuna.local.ini");
}

void enterProgramFolder(const Context &ctx)
{
    std::error_code ec;
    // A failure is dropped: the process then keeps its current directory, and relative names
    // resolve there.
    fs::current_path(utf8Path(ctx.state.FTemp), ec);
}

std::string korvenRoot()
{
    // A variable that is set but empty counts as unset.
    if (const char *root = std::getenv("KORVEN_ROOT"); root && *root)
        return root;
#ifdef _WIN32
    return "C:\\KORVEN";
#else
    const char *home = std::getenv("HOME");
    return utf8String(utf8Path(home && *home ? home : ".") / "KORVEN");
#endif
}

void createKorvenFolders(Context &ctx)
{
    const fs::path root = utf8Path(korvenRoot());
    const fs::path temp = root / "TEMP";
    ctx.state.FTemp2 = utf8String(temp);
    std::error_code ec;
    // create_directory makes one level only, so the root has to come before TEMP. FTemp2 is
    // already set and names the folder even when neither could be created.
    fs::create_directory(root, ec);
    fs::create_directory(temp, ec);
}

void logConstructorLines(Context &ctx)
{
    _log(ctx, std::string(64, '-'), "9");
    const PhysicalMemory memory = physicalMemory();
    const std::uint64_t used = memory.totalBytes - memory.availableBytes;
    _log(ctx,
         "Memory - [ Total: " + megabytes(memory.totalBytes) + "(MB) " + "Used: " + megabytes(used) + "(MB) " +
             "Free: " + megabytes(memory.availableBytes) + "(MB)" + "]",
         "9");
}

bool isAutomaticSwitch(const std::string &argument)
{
    return equalsNoCase(argument, "/AUTO") || equalsNoCase(argument, "/ZKOUSKA") || equalsNoCase(argument, "/ZUNASTART") ||
           equalsNoCase(argument, "/SLUZBASTART");
}

std::string parametryLine(const std::string &programFile, const std::vector<std::string> &arguments)
{
    std::vector<std::string> shown{programFile};
    // The program's path sits at index 0, which shifts the arguments by one: arguments[1] is
    // shown[2]. For "/AUTO", a password and a database, the password alone is replaced before the
    // line is joined.
    shown.insert(shown.end(), arguments.begin(), arguments.end());
    // The second argument may be a password also after "/REINSTAUTO": the log is mailed.
    if (arguments.size() >= 2 && (isAutomaticSwitch(arguments[0]) || equalsNoCase(arguments[0], "/REINSTAUTO")))
        shown[2] = std::string(kMaskedSecret);
    return "Parametry " + joinArguments(shown);
}

void logParametry(Context &ctx)
{
    _log(ctx, parametryLine(ctx.state.programFile, ctx.state.commandLine), "0");
}

void loadVerze(Context &ctx)
{
    const auto text = readWholeFile(utf8String(utf8Path(ctx.state.FTemp) / "verze.txt"));
    // The outer test is a failed read, the inner one a file that does not exist; both leave
    // FStringVerze as it was.
    if (!text || !*text)
        return;
    // With the byte order mark left in, the first line would begin with its three bytes.
    ctx.state.FStringVerze = splitLines(withoutUtf8Bom(**text));
}

void logRunHeading(Context &ctx)
{
    _log(ctx, "Nová Instalace (setupzuna.exe)", "0");
    for (int i = 0; i < 5; ++i)
        _log(ctx, "", "0");
    _log(ctx, "Verze SETUPZUNA " + std::string(buildStamp()), "0");
}

void readRunMode(Context &ctx)
{
    // Reads the settings, so initProgramFolder has to have set their paths before.
    SetupState &st = ctx.state;
    const std::string first = argumentOrEmpty(st.commandLine, 0);
    st.FZkouska = equalsNoCase(first, "/ZKOUSKA");
    // A trial also sets FAutoStart, so code that tests only that flag treats it as an /AUTO run.
    st.FAutoStart = equalsNoCase(first, "/AUTO") || st.FZkouska;
    st.FZunaStart = equalsNoCase(first, "/ZUNASTART");
    st.FSluzbaStart = equalsNoCase(first, "/SLUZBASTART");
    st.FBezVlakna = readSetting(ctx, "SQL", "BEZVLAKNA") == "1";

    if (st.FAutoStart || st.FZunaStart || st.FSluzbaStart) {
        if (st.FSluzbaStart)
            st.FNAZEVINSTAL = "ZIVUZ_INSTALC";
        st.FUser = readSetting(ctx, "AUTOSTART", "USER");
        st.FJmeno = st.FUser;
        const std::string password = argumentOrEmpty(st.commandLine, 1);
        // A blank password argument counts as not given, which lets a caller skip it and still
        // pass a database third. A password that is given is kept untrimmed, as blanks may belong
        // to it; the database name below is trimmed.
        st.FPassword = trimView(password).empty() ? readSetting(ctx, "AUTOSTART", "PASSWORD") : password;
        st.FServer = readSetting(ctx, "SQL", "SERVER");
        const std::string database = trim(argumentOrEmpty(st.commandLine, 2));
        st.FRei_databaze = database.empty() ? readSetting(ctx, "SQL", "Rei_DATABAZE") : database;
        // From here _error and _ErrorMsg open no message box; _errorShown still does.
        st.TichyRezim = true;
    } else {
        st.TichyRezim = false;
    }

    // The defaults differ when the key is missing: backup is on unless it is "0", while nesluzba
    // is off unless it is "1".
    st.FBackupINI = readSetting(ctx, "SQL", "backup") != "0";
    st.FNeSluzbaini = readSetting(ctx, "SQL", "nesluzba") == "1";
}

} // namespace zuna
