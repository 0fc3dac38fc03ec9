// Trace log writers, error reports and the log merge.
#include "foundation/trace_log.h"

#include "foundation/clock.h"
#include "foundation/context.h"
#include "foundation/file_io.h"
#include "foundation/ini_file.h"
#include "foundation/process_memory.h"
#include "foundation/secret_mask.h"
#include "foundation/utf8_path.h"

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace zuna {

namespace fs = std::filesystem;

namespace {

// "d.m.yyyy hh.nn.ss.zzz " in local time.
std::string stamp(const Context &ctx)
{
    const auto now = ctx.clock.wallNow();
    // The remainder keeps the milliseconds within the current second, which the calendar fields do
    // not carry.
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    const std::tm local = localCalendar(now);
    char buffer[64];
    // tm counts months from 0 and years from 1900, hence the additions: March is 2 and prints as
    // 3.
    std::snprintf(buffer, sizeof buffer, "%d.%d.%04d %02d.%02d.%02d.%03d ", local.tm_mday, local.tm_mon + 1,
                  local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(millis));
    return buffer;
}

// " [ Memory: 38,5 MB ]" with the locale's decimal separator.
std::string memoryFigure()
{
    const double megabytes = static_cast<double>(processPrivateBytes()) / 1024.0 / 1024.0;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.1f", megabytes);
    std::string number = buffer;
    const char *separator = std::localeconv()->decimal_point;
    // 40370176 bytes print as "38.5" and become "38,5" where the separator is a comma.
    if (const auto dot = number.find('.'); dot != std::string::npos && separator && *separator)
        number.replace(dot, 1, separator);
    return " [ Memory: " + number + " MB ]";
}

bool appendLine(const std::string &path, const std::string &line)
{
    // Opened and closed for each line, so a line is handed to the system before the run goes on,
    // and no handle stays open when PripojLog removes the file.
    std::FILE *file = openFile(path, "ab");
    if (!file)
        return false;
    const std::string withEnd = line + "\r\n";
    const bool written = std::fwrite(withEnd.data(), 1, withEnd.size(), file) == withEnd.size();
    // fclose comes first in the condition so that it runs even after a short write. It also
    // flushes the buffer, so a full disk may show up only here.
    return std::fclose(file) == 0 && written;
}

// A log that cannot take a line (a full disk, a file-size limit) is the log's own
// failure: the run goes on, and stderr and the run report say the log is incomplete.
void noteLogIncomplete(Context &ctx, const std::string &path)
{
    // Saved before any other call can overwrite errno.
    const int cause = errno;
    bool &incomplete = ctx.state.runRecord.logIncomplete;
    // One notice per run record: later failures find the flag set and stay quiet.
    if (incomplete)
        return;
    incomplete = true;
    std::fprintf(stderr, "setupzuna: do logu %s nelze zapisovat (%s), log této reinstalace je neúplný\n", path.c_str(),
                 std::strerror(cause));
    std::fflush(stderr);
}

void writeOrDivert(Context &ctx, const std::string &path, const std::string &line)
{
    // Cleared so that the cause reported below cannot be left over from an earlier, unrelated
    // call.
    errno = 0;
    if (appendLine(path, line))
        return;
    noteLogIncomplete(ctx, path);
    ctx.ui.debugWrite("Nelze zapisovat do souboru " + path + " pravděpodobně je zakázán zápis do souboru", false);
    ctx.ui.debugWrite("", false);
    ctx.ui.debugWrite("", false);
    // The line itself goes to the debug output, so its text is not lost with the file. It is
    // written as received: callers mask secrets before they come here.
    ctx.ui.debugWrite(line, false);
}

std::string masked(const Context &ctx, std::string_view text)
{
    return maskSecrets(text, ctx.state.FPassword);
}

bool priorityWritten(const Context &ctx, std::string_view priorita)
{
    // An exact match, not a threshold: with Priorita set to 5, lines of priority "5" pass and
    // those of "9" do not.
    return readSetting(ctx, "DEBUG", "Priorita") == priorita;
}

void showError(Context &ctx, std::string_view caption, std::string_view text)
{
    MessageRequest request;
    // Text and caption are both masked, since an error may quote SQL or a command that holds the
    // password.
    request.text = masked(ctx, text);
    request.caption = masked(ctx, caption);
    request.type = MsgDlgType::Error;
    ctx.ui.showMessage(request);
}

} // namespace

namespace {

bool folderWritable(const fs::path &folder)
{
    // The clock value gives each probe its own name, so the test is unlikely to open, and then
    // delete, a file that was already there.
    const auto unique = std::chrono::steady_clock::now().time_since_epoch().count();
    const fs::path probe = folder / (".setupzuna-zapis." + std::to_string(unique) + ".tmp");
    // Creating a file is the real test: a read-only mount or an access list can refuse it where
    // the permission bits look fine.
    std::FILE *file = openFile(utf8String(probe), "ab");
    if (!file)
        return false;
    const bool closed = std::fclose(file) == 0;
    std::error_code ec;
    fs::remove(probe, ec);
    // A probe that could not be removed does not count against the folder; only opening and
    // closing it decide.
    return closed;
}

fs::path fallbackFolder()
{
#ifdef _WIN32
    if (const char *local = std::getenv("LOCALAPPDATA"); local && *local)
        return utf8Path(local) / "setupzuna";
#endif
    // On Windows this is reached only when LOCALAPPDATA is unset or empty. An empty variable
    // counts as unset here too.
    if (const char *state = std::getenv("XDG_STATE_HOME"); state && *state)
        return utf8Path(state) / "setupzuna";
    const char *home = std::getenv("HOME");
    return utf8Path(home && *home ? home : ".") / ".local" / "state" / "setupzuna";
}

} // namespace

std::string outputFolder(const SetupState &state)
{
    // An empty state.outputFolder means the program's folder. Both log paths are built from this,
    // so the run log and the accumulated log share a folder.
    return state.outputFolder.empty() ? state.FTemp : state.outputFolder;
}

void chooseOutputFolder(SetupState &state)
{
    // Cleared first, so a repeated call returns to the program's folder once it can be written.
    state.outputFolder.clear();
    // An empty FTemp is not probed, because the probe's name would then be relative and test the
    // current directory.
    if (state.FTemp.empty() || folderWritable(utf8Path(state.FTemp)))
        return;
    const fs::path fallback = fallbackFolder();
    std::error_code ec;
    // A failure here is not reported; the fallback is still chosen, and the first line that cannot
    // be written goes through writeOrDivert.
    fs::create_directories(fallback, ec);
    state.outputFolder = utf8String(fallback);
    // Goes to stderr because the log's place is only being decided here.
    std::fprintf(stderr, "setupzuna: do složky programu %s nelze zapisovat, log a záznamy reinstalace jsou ve složce %s\n",
                 state.FTemp.c_str(), state.outputFolder.c_str());
    std::fflush(stderr);
}

std::string runLogPath(const SetupState &state)
{
    return utf8String(utf8Path(outputFolder(state)) / "setupzunaA.log");
}

std::string accumulatedLogPath(const SetupState &state)
{
    return utf8String(utf8Path(outputFolder(state)) / "setupzuna.log");
}

bool traceLineWritten(const Context &ctx, std::string_view priorita)
{
    // Priority "0" is tested first, so those lines are written whatever the settings say and need
    // no settings lookup.
    return priorita == "0" || priorityWritten(ctx, priorita);
}

bool _log(Context &ctx, std::string_view Zapsat, std::string_view priorita)
{
    // Filtered before the hand-off: a worker's filtered line costs no trip to the UI thread.
    if (!traceLineWritten(ctx, priorita))
        return true;
    // The lambda holds references to the caller's text, so it relies on onUiThread returning only
    // after it has run. The time stamp is taken inside, when the line is written.
    onUiThread(ctx, [&] {
        const std::string line = stamp(ctx) + memoryFigure() + masked(ctx, Zapsat) + " ";
        writeOrDivert(ctx, runLogPath(ctx.state), line);
    });
    return true;
}

void _logFile(Context &ctx, std::string_view text)
{
    // Applies no priority filter; _trace filters before it calls this.
    onUiThread(ctx, [&] {
        writeOrDivert(ctx, runLogPath(ctx.state), stamp(ctx) + masked(ctx, text) + " ");
    });
}

void _trace(Context &ctx, std::string_view text, std::string_view priorita)
{
    // Unlike _log, this gives priority "0" no free pass: the line is written only when the setting
    // equals priorita.
    if (priorityWritten(ctx, priorita))
        _logFile(ctx, text);
}

void _error(Context &ctx, std::string_view Nadpis, std::string_view Hlaseni, bool log)
{
    onUiThread(ctx, [&] {
        _log(ctx, "Z TFrm_srvMain._error", "9");
        SetupState &st = ctx.state;
        // With FHlasitChyby off, nothing is logged, recorded or shown except the two priority "9"
        // lines that frame the call.
        if (st.FHlasitChyby) {
            const std::string joined = std::string(Nadpis) + " " + std::string(Hlaseni);
            if (log)
                _log(ctx, joined, "0");
            st.FBylaChyba = true;
            // Keeps the first error of the run, often the cause of those that follow; each later
            // one still reaches runRecord.
            if (st.FBylaChybaText.empty())
                st.FBylaChybaText = masked(ctx, joined);
            st.runRecord.noteErrorReport(masked(ctx, joined));
            // Silent mode drops only the box; the error has been recorded by now.
            if (!st.TichyRezim)
                showError(ctx, Nadpis, Hlaseni);
        }
        _log(ctx, "K TFrm_srvMain._error", "9");
    });
}

void _errorShown(Context &ctx, std::string_view Nadpis, std::string_view Hlaseni)
{
    // Records like _error but tests neither FHlasitChyby nor TichyRezim, so the box opens in
    // silent mode as well and can wait for a person.
    onUiThread(ctx, [&] {
        SetupState &st = ctx.state;
        const std::string joined = std::string(Nadpis) + " " + std::string(Hlaseni);
        _log(ctx, joined, "0");
        st.FBylaChyba = true;
        if (st.FBylaChybaText.empty())
            st.FBylaChybaText = masked(ctx, joined);
        st.runRecord.noteErrorReport(masked(ctx, joined));
        showError(ctx, Nadpis, Hlaseni);
    });
}

void _ErrorMsg(Context &ctx, std::string_view title, std::string_view text, bool log)
{
    // Leaves FBylaChyba and runRecord alone: a message sent this way does not mark the run as
    // failed.
    onUiThread(ctx, [&] {
        if (log)
            _logFile(ctx, std::string(title) + " " + std::string(text));
        if (!ctx.state.TichyRezim)
            showError(ctx, title, text);
    });
}

void countFailedStatement(Context &ctx, std::string_view text)
{
    // The recording half of _error, with no log line and no box. It respects FHlasitChyby, so
    // failures met while reporting is off do not count.
    onUiThread(ctx, [&] {
        SetupState &st = ctx.state;
        if (!st.FHlasitChyby)
            return;
        st.FBylaChyba = true;
        if (st.FBylaChybaText.empty())
            st.FBylaChybaText = masked(ctx, text);
        st.runRecord.noteErrorReport(masked(ctx, text));
    });
}

void _DebugWrite(Context &ctx, std::string_view text, bool show)
{
    onUiThread(ctx, [&] { ctx.ui.debugWrite(masked(ctx, text), show); });
}

namespace {

bool copyBlocks(std::FILE *in, std::FILE *out)
{
    std::vector<char> block(1024 * 1024);
    // A log of 2.5 MB takes three passes, the last one half full; memory use stays at one block
    // whatever the size.
    for (std::size_t n; (n = std::fread(block.data(), 1, block.size(), in)) > 0;) {
        if (std::fwrite(block.data(), 1, n, out) != n)
            return false;
    }
    // fread returns 0 both at the end and on a read error; only ferror tells a complete copy from
    // one cut short.
    return std::ferror(in) == 0;
}

bool appendWhole(const std::string &source, const std::string &destination)
{
    std::FILE *in = openFile(source, "rb");
    if (!in)
        return false;
    std::FILE *out = openFile(destination, "ab");
    if (!out) {
        std::fclose(in);
        return false;
    }
    const bool copied = copyBlocks(in, out);
    std::fclose(in);
    // As in appendLine, fclose runs first so the file is closed either way and a failed flush
    // counts as a failed copy.
    return std::fclose(out) == 0 && copied;
}

} // namespace

// All or nothing: a merge that fails part-way is cut back to the old end, so that the
// next merge does not repeat the part that was written.
bool _AppendFile(const std::string &source, const std::string &destination)
{
    std::error_code ec;
    const fs::path target = utf8Path(destination);
    const bool existed = fs::exists(target, ec);
    // Taken before anything is written, as this is the length to cut back to. If it cannot be
    // read, the merge is not started.
    const std::uintmax_t oldSize = existed ? fs::file_size(target, ec) : 0;
    if (ec)
        return false;
    if (appendWhole(source, destination))
        return true;
    // With an old size of 5000 bytes, whatever was added is cut off at 5000. A destination this
    // call created is removed instead, so no partial log stays behind.
    if (existed)
        fs::resize_file(target, oldSize, ec);
    else
        fs::remove(target, ec);
    return false;
}

void PripojLog(Context &ctx)
{
    const std::string runLog = runLogPath(ctx.state);
    const std::string allLog = accumulatedLogPath(ctx.state);
    std::error_code ec;
    // No run log means nothing to merge, which is not an error.
    if (!fs::exists(utf8Path(runLog), ec))
        return;
    // Keep the run log when it could not be saved: nothing of a run may be lost.
    if (!_AppendFile(runLog, allLog)) {
        // Goes to the debug output, since the log file is what just failed.
        ctx.ui.debugWrite("Nelze zapisovat do souboru " + allLog + " pravděpodobně je zakázán zápis do souboru",
                          false);
        return;
    }
    // Only after the append has succeeded, when the accumulated log holds the whole text.
    fs::remove(utf8Path(runLog), ec);
}

} // namespace zuna
