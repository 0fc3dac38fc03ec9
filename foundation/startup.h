// The Qt-free steps of the program's start: folders, settings paths, command-line modes,
// the version file and the lines that frame every run in the log.
#pragma once

#include <string>
#include <vector>

namespace zuna {

struct Context;
struct SetupState;

// FTemp, the settings file and the local settings file of the program's folder.
void initProgramFolder(SetupState &state, const std::string &programFolder);
// Makes the program's folder the current directory, so relative names resolve there.
void enterProgramFolder(const Context &ctx);

// $KORVEN_ROOT when set, else "C:\KORVEN" on Windows and ~/KORVEN elsewhere.
std::string korvenRoot();
// FTemp2 := the TEMP folder under the KORVEN root; creates both, ignoring failures.
void createKorvenFolders(Context &ctx);

// The 64 hyphens and the physical memory line of the constructor.
void logConstructorLines(Context &ctx);

// "Parametry " + the program and its arguments, the password argument masked in the
// automatic modes.
std::string parametryLine(const std::string &programFile, const std::vector<std::string> &arguments);
void logParametry(Context &ctx);

// Reads "verze.txt" of the program's folder into FStringVerze when it exists.
void loadVerze(Context &ctx);

// "Nová Instalace (setupzuna.exe)", five empty lines and the version with the build stamp.
void logRunHeading(Context &ctx);

// The run mode and the settings-derived fields: the mode flags, FBezVlakna, the
// credentials of the automatic modes, silent mode, FBackupINI and FNeSluzbaini.
void readRunMode(Context &ctx);

// True when the first argument is /AUTO, /ZUNASTART or /SLUZBASTART (any case).
bool isAutomaticSwitch(const std::string &argument);

} // namespace zuna
