// BackupDatabaze and its file name.
#include "engine/copies/database_backup.h"

#include "database/sql_helpers.h"
#include "database/sql_quote.h"
#include "foundation/clock.h"
#include "foundation/show_text.h"
#include "foundation/trace_log.h"
#include "foundation/trace_scope.h"

namespace zuna {

namespace {

// The N prefix makes the server read the literal as Unicode, so accented letters in a path or
// database name do not depend on the database's code page. quoteLiteral supplies the quotes around
// the text.
std::string unicodeLiteral(std::string_view text)
{
    return "N" + quoteLiteral(text);
}

// Pads to at least two digits, so 7 gives "07"; a number that already has two or more digits
// passes through unchanged.
std::string twoDigits(int value)
{
    return _setMinStrLen(std::to_string(value), 2, '0');
}

// Whether the server has a file or folder of this path (xp_fileexist answers for the
// server's own file system, where the procedure writes the backup).
std::optional<bool> serverFileExists(Context &ctx, DbConnection &connection, const std::string &path)
{
    // Through the SQL helper: a failure is reported and counted like every statement's.
    const auto answer = _OpenSQL(ctx, connection, "EXEC master.dbo.xp_fileexist " + unicodeLiteral(path));
    // No usable answer becomes nullopt rather than false, because backupFileName treats "cannot
    // tell" differently from "not there". The column count is checked since the return below reads
    // columns 0 and 1 by position.
    if (!answer || answer->eof() || answer->columns().size() < 2) {
        _log(ctx, "Existenci souboru " + path + " na serveru nelze ověřit", "0");
        return std::nullopt;
    }
    // A folder with this name blocks it just as a file does.
    return answer->asInt(0) != 0 || answer->asInt(1) != 0;
}

// CESTA of the first row without trailing blanks and backslash; empty when there is no row.
std::optional<std::string> backupFolder(Context &ctx, DbConnection &data)
{
    std::optional<DbResultSet> settings = _OpenSQL(ctx, data, "select * from C0994I where TYPBACKUPU=1");
    if (!settings)
        return std::nullopt;
    // A missing column is told apart from a missing row: here the result is nullopt, which makes
    // BackupDatabaze give up, while an empty table yields an empty folder further down.
    if (settings->columnIndex("CESTA") < 0) {
        settings->asString("CESTA"); // reports the missing column
        return std::nullopt;
    }
    std::string folder = settings->eof() ? std::string() : settings->asString("CESTA");
    while (!folder.empty() && folder.back() == ' ')
        folder.pop_back();
    if (!folder.empty() && folder.back() == '\\')
        folder.pop_back();
    return folder;
}

// The procedure's answer: empty when it succeeded, else the error text to show.
std::optional<std::string> runBackup(Context &ctx, DbConnection &instal, const std::string &database,
                                     const std::string &file)
{
    std::optional<DbResultSet> answer = _OpenSQL(
        ctx, instal, "EXEC IP99_BackupR " + unicodeLiteral(database) + "," + unicodeLiteral(file) + ",'','',0,0,''");
    // nullopt means the procedure gave no readable answer; BackupDatabaze then stops without a
    // message box of its own.
    if (!answer)
        return std::nullopt;
    if (answer->columnIndex("NAVRAT") < 0) {
        answer->asInt("NAVRAT"); // reports the missing column
        return std::nullopt;
    }
    // No row, or no value in it, is no success.
    if (answer->eof() || answer->isNull("NAVRAT"))
        return std::string("IP99_BackupR nevrátila výsledek");
    if (answer->asInt("NAVRAT") != 0)
        return answer->asString("TextovaChyba");
    return std::string();
}

} // namespace

std::string _setMinStrLen(std::string_view text, std::size_t length, char pad)
{
    // This early return also protects the subtraction below: both lengths are unsigned, so a
    // longer text would wrap round to a huge pad count.
    if (text.size() >= length)
        return std::string(text);
    return std::string(length - text.size(), pad) + std::string(text);
}

std::string getFormatedDateTime(std::chrono::system_clock::time_point moment)
{
    // tm_year counts from 1900 and tm_mon from 0, hence the corrections. 7 March 2024 at 09:05
    // gives "20240307_0905".
    const std::tm t = localCalendar(moment);
    return _setMinStrLen(std::to_string(t.tm_year + 1900), 4, '0') + twoDigits(t.tm_mon + 1) + twoDigits(t.tm_mday) +
           "_" + twoDigits(t.tm_hour) + twoDigits(t.tm_min);
}

std::string backupFileName(std::string_view folder, std::string_view database,
                           std::chrono::system_clock::time_point moment,
                           const std::function<std::optional<bool>(const std::string &)> &exists)
{
    const std::string base = std::string(folder) + "\\" + std::string(database) + "_Reinstalace_";
    const std::string stamp = getFormatedDateTime(moment);
    const std::string first = base + stamp + ".bak";
    // Three outcomes: false takes the short name at once, nullopt takes the name with seconds
    // unchecked, and true starts the search below.
    const std::optional<bool> firstTaken = exists(first);
    if (firstTaken && !*firstTaken)
        return first;
    const std::string withSeconds = base + stamp + twoDigits(localCalendar(moment).tm_sec);
    if (!firstTaken)
        return withSeconds + ".bak";
    std::string candidate = withSeconds + ".bak";
    // The counter starts at 2 because the name without a suffix counts as the first. If
    // "..._090542.bak" is taken, "..._090542_2.bak" is tried next. A check that cannot answer ends
    // the search with the current candidate.
    for (int counter = 2; exists(candidate).value_or(false) && counter < 1000; ++counter)
        candidate = withSeconds + "_" + std::to_string(counter) + ".bak";
    return candidate;
}

bool BackupDatabaze(Context &ctx, const DBZuna &database)
{
    TraceScope trace(ctx, "TFrm_srvMain.BackupDatabaze");
    // Checked before the connections, so a database without this option needs neither of them.
    if (!database.Archivace)
        return true;
    SetupState &st = ctx.state;
    // Both connections are dereferenced below, ADC_data for the folder and ADC_INSTAL for the file
    // check and the procedure.
    if (!st.ADC_data || !st.ADC_INSTAL) {
        _log(ctx, "Záloha databáze " + database.Nazev + ": databáze není připojena", "0");
        return false;
    }
    const std::optional<std::string> folder = backupFolder(ctx, *st.ADC_data);
    if (!folder)
        return false;
    const std::string file = backupFileName(*folder, database.Nazev, ctx.clock.wallNow(), [&](const std::string &path) {
        return serverFileExists(ctx, *st.ADC_INSTAL, path);
    });
    ctx.ui.setStatus("Záloha databáze do " + file);
    // Gives the window a chance to show the new status before runBackup holds this thread until
    // the server answers.
    ctx.ui.processEvents();

    const std::optional<std::string> failure = runBackup(ctx, *st.ADC_INSTAL, database.Nazev, file);
    if (!failure)
        return false;
    if (failure->empty()) {
        _log(ctx, "Záloha databáze do " + file, "0");
        return true;
    }
    ctx.ui.setCursor(CursorKind::Default);
    showText(ctx, "Záloha databáze se nezdařila " + *failure, MsgDlgType::Error);
    _log(ctx, *failure, "0");
    return false;
}

} // namespace zuna
