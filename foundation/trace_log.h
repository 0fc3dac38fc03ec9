// The trace log and the error reports: the record of every run.
#pragma once

#include "foundation/context.h"

#include <string>
#include <string_view>

namespace zuna {

// The folder of the run log, the accumulated log and the run reports: the program's folder,
// or when that cannot be written the user's state folder ($XDG_STATE_HOME/setupzuna,
// ~/.local/state/setupzuna; %LOCALAPPDATA%\setupzuna on Windows), named on stderr.
std::string outputFolder(const SetupState &state);
// Decides it for the program's folder FTemp (a probe file is written and removed).
void chooseOutputFolder(SetupState &state);

// Paths of the run log and of the accumulated log in the output folder.
std::string runLogPath(const SetupState &state);
std::string accumulatedLogPath(const SetupState &state);

// Whether a line of this priority is written now: "0" always, any other only when it
// equals [DEBUG] Priorita (read afresh at every call).
bool traceLineWritten(const Context &ctx, std::string_view priorita);

// Main writer: stamp, memory figure, text, one blank. A priority other than "0" is
// written only when it equals [DEBUG] Priorita. Always true.
bool _log(Context &ctx, std::string_view Zapsat, std::string_view priorita);

// Library writer: stamp, text, one blank; no filter, no memory figure.
void _logFile(Context &ctx, std::string_view text);
// Library trace: written only when the priority equals [DEBUG] Priorita.
void _trace(Context &ctx, std::string_view text, std::string_view priorita);

// The main window's error report: logs, sets FBylaChyba/FBylaChybaText, shows a message
// box unless silent; nothing at all while FHlasitChyby is false.
void _error(Context &ctx, std::string_view Nadpis, std::string_view Hlaseni, bool log);
// An error the run shows in every mode (an exception's text, a lost connection): logged,
// recorded in FBylaChyba/FBylaChybaText, and shown also when silent.
void _errorShown(Context &ctx, std::string_view Nadpis, std::string_view Hlaseni);
// The library's error report: logs without filter, shows unless silent; no error flags.
void _ErrorMsg(Context &ctx, std::string_view title, std::string_view text, bool log);
// A statement that failed, reported by the routine that ran it: an error of the run like
// those of _error (FBylaChyba, the run record's count). While error reports are off
// (FHlasitChyby false: the customer's actions, whose failures are expected) it counts nothing.
void countFailedStatement(Context &ctx, std::string_view text);

void _DebugWrite(Context &ctx, std::string_view text, bool show);

// Appends the bytes of source to destination in blocks of 1 MiB, all or nothing: a
// destination that could not take the whole is cut back to its old length.
bool _AppendFile(const std::string &source, const std::string &destination);

// Appends the run log to the accumulated log (or copies it there) and deletes it.
void PripojLog(Context &ctx);

// Runs fn on the UI thread and waits, so that worker lines never interleave.
template <typename Fn>
void onUiThread(Context &ctx, Fn &&fn)
{
    if (ctx.ui.isUiThread()) {
        fn();
        return;
    }
    ctx.ui.runOnUiThread(fn);
}

} // namespace zuna
