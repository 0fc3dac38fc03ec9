// Version scripts, the version record and its check.
#include "engine/objects/version_scripts.h"

#include "database/sql_helpers.h"
#include "database/sql_quote.h"
#include "engine/objects/stored_script.h"
#include "foundation/trace_scope.h"
#include "foundation/clock.h"
#include "foundation/change_note.h"
#include "foundation/context.h"
#include "foundation/text_util.h"
#include "foundation/trace_log.h"

#include <cmath>
#include <cstdio>
#include <optional>

namespace zuna::engine {

namespace {

// 1 January 3000 as days since 30 December 1899.
constexpr double kYear3000 = 401769;

// This must run before kMissingKinds. Otherwise a kind 2 row would be inserted first, and the old
// row would then become a second one.
constexpr std::string_view kKindsFromOldRows = "UPDATE T09VERZE SET PORADI = 2 WHERE ISNULL(PORADI,0) = 0 ";
// Kinds 1 to 3 that have no row start from the version of an existing row. For a table with the
// single row (500, NULL), the statement above makes it kind 2, and this one adds kinds 1 and 3 at
// 500, so their older scripts are not replayed. An empty table gains nothing, and kind 4 is not
// seeded here.
constexpr std::string_view kMissingKinds =
    " INSERT INTO T09VERZE (verze,datum,poradi)  SELECT top 1 verze,datum,1 from T09Verze where not exists (select 1 "
    "FROm T09VERZE WHERE poradi = 1)  union all  SELECT top 1 verze,datum,2 from T09Verze where not exists (select 1 "
    "FROm T09VERZE WHERE poradi = 2)  union all  SELECT top 1 verze,datum,3 from T09Verze where not exists (select 1 "
    "FROm T09VERZE WHERE poradi = 3) ";

// The table name is pasted into SQL unquoted, so it has to stay one of the fixed literals of
// scriptKind; the label appears in status and log texts.
struct ScriptKind {
    std::string_view table;
    std::string_view label;
};

ScriptKind scriptKind(int kind)
{
    if (kind == kBeforeScripts)
        return {"Rei_UpdatePred", "scriptu před"};
    if (kind == kAfterScripts)
        return {"Rei_UpdatePo", "scriptu po"};
    return {"Rei_UpdateKonec", "scriptu konec"};
}

// The compatibility level of the database being reinstalled; -1 when it cannot be read.
std::int64_t databaseLevel(Context &ctx)
{
    const std::int64_t level = _SQLInt(ctx, *ctx.state.ADC_data,
                                       "select compatibility_level,* from sys.databases  where name=" +
                                           quoteLiteral(ctx.state.FNazevDatabaze));
    // Zero and negative answers are folded into -1, the value RunScript tests for before it runs
    // anything.
    return level > 0 ? level : -1;
}

// SQL Server reads the unseparated yyyymmdd form the same way under every language and DATEFORMAT
// setting. The cap at the year 3000 in _PrevodDatumuSQL keeps the year at four digits.
std::string formatDay(std::chrono::sys_days day)
{
    const std::chrono::year_month_day ymd(day);
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02u%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()));
    return text;
}

// Reads the row back after the write, so a version that did not reach the table is reported along
// with the statement that should have stored it. The comparison is textual, which works because
// the caller passes the plain decimal form.
void checkRecordedVersion(Context &ctx, int kind, const std::string &version, const std::string &statement)
{
    const std::string recorded =
        _SQLString(ctx, *ctx.state.ADC_data, "select verze FROM T09Verze where PORADI = " + std::to_string(kind));
    if (recorded == version)
        return;
    _log(ctx, "Spoustim script " + statement, "0");
    _error(ctx, "Chyba při zápisu logu", "Chybný zápis do T09Verze ", true);
}

// One row of the script table; false when its connection failed.
bool runVersionRow(Context &ctx, int kind, const ScriptKind &names, DbResultSet &scripts, std::int64_t level,
                   std::size_t k, std::size_t n, int from, int to)
{
    const std::int64_t minimum = scripts.asInt("SQLDATABAZEVERZE");
    // A minimum of zero or less means any level will do. With level 130, a row asking for 150 is
    // skipped and one asking for 110 runs.
    const bool applicable = minimum <= 0 || minimum <= level;
    const std::string sqlText = scripts.asString("SQLText");
    const std::string version = scripts.asString("verze");
    bool failed = false;
    if (applicable && !trimView(sqlText).empty()) {
        ctx.ui.setStatus(" Spuštění " + std::string(names.label) + " " + version);
        _log(ctx, "Spouštím script " + std::string(names.label) + " verze " + version, "0");
        const ScriptResult result = runStoredScript(ctx, sqlText, 0, false);
        // The change is noted before the connection check, so a script that lost its connection
        // still appears as failed.
        ctx.noteChange(ctx, {ChangeNote::Kind::VersionScript, std::string(names.table), std::to_string(kind),
                             scripts.asInt("verze"), result != ScriptResult::Done});
        if (result == ScriptResult::ConnectionFailed)
            return false;
        failed = result != ScriptResult::Done;
        // k counts from 1, so the last row lands exactly on to. For 31 to 34 with two rows, the
        // first gives 1.5, rounded to 2 and shown as 33, and the second gives 34.
        const double step = static_cast<double>(k) * (to - from) / static_cast<double>(n);
        ctx.pozice(ctx, from + static_cast<int>(std::lround(step)));
    }
    // A row that was skipped for its level or has no text counts as not failed, so its version is
    // recorded too and it is not offered again. A failed script does not record its own version.
    if (!failed && scripts.asBool("ZMENAVERZE")) {
        const std::string recorded = std::to_string(scripts.asInt("VERZE"));
        const std::string statement = versionRecordStatement(ctx, kind, scripts.asInt("VERZE"));
        _updateSqlWorkI(ctx, *ctx.state.ADC_data, statement);
        checkRecordedVersion(ctx, kind, recorded, statement);
    }
    return true;
}

} // namespace

double dateTimeValue(std::chrono::system_clock::time_point time)
{
    const std::tm local = localCalendar(time);
    // The calendar fields of std::tm count years from 1900 and months from 0, hence the two
    // corrections. Subtracting calendar days instead of time points keeps daylight saving shifts
    // out of the whole-day part. 1 January 1900 at 18:00 gives 2.75.
    const std::chrono::sys_days day = std::chrono::year{local.tm_year + 1900} /
                                      std::chrono::month{static_cast<unsigned>(local.tm_mon + 1)} /
                                      std::chrono::day{static_cast<unsigned>(local.tm_mday)};
    const std::chrono::sys_days epoch = std::chrono::year{1899} / std::chrono::December / 30;
    const double seconds = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec;
    return static_cast<double>((day - epoch).count()) + seconds / 86400.0;
}

std::string _PrevodDatumuSQL(double x)
{
    // SQL Server counts an integer turned into a datetime from 1 January 1900, so -2 is 30
    // December 1899, the zero day of dateTimeValue.
    if (x <= 0)
        return "-2 ";
    // The fraction is dropped, so 2.75 becomes day 2 and the text '19000101'. Clamping before the
    // conversion to long keeps huge values in range.
    const double days = x < kYear3000 ? std::floor(x) : kYear3000;
    const std::chrono::sys_days epoch = std::chrono::year{1899} / std::chrono::December / 30;
    const std::string text = formatDay(epoch + std::chrono::days{static_cast<long>(days)});
    return "cast(" + quoteLiteral(text) + " as Datetime) ";
}

std::string versionRecordStatement(Context &ctx, int kind, std::int64_t version)
{
    const std::string k = std::to_string(kind);
    // Deleting before inserting keeps one row per kind, even if duplicates had built up. The date
    // is today at midnight, because _PrevodDatumuSQL discards the time of day.
    return " BEGIN TRAN \r\n delete from t09verze where poradi =" + k + "\r\n IF @@ERROR <> 0 ROLLBACK TRAN \r\n" +
           " insert into t09verze(verze, datum,poradi) \r\n values( " + std::to_string(version) + " , " +
           _PrevodDatumuSQL(dateTimeValue(ctx.clock.wallNow())) + " ," + k + "\r\n)" +
           " IF @@ERROR <> 0 ROLLBACK TRAN \r\n COMMIT TRAN ";
}

void ZmenaVerze(Context &ctx, int kind, std::int64_t version)
{
    TraceScope trace(ctx, "TFrm_srvMain.ZmenaVerze");
    // The row is not read back here, in contrast to runVersionRow.
    _updateSqlWorkI(ctx, *ctx.state.ADC_data, versionRecordStatement(ctx, kind, version));
}

bool RunScript(Context &ctx, int kind, int from, int to)
{
    TraceScope trace(ctx, "TFrm_srvMain.RunScript");
    DbConnection &data = *ctx.state.ADC_data;
    const std::int64_t level = databaseLevel(ctx);
    const ScriptKind names = scriptKind(kind);
    ctx.ui.setStatus(" Spuštění " + std::string(names.label));

    // Both repairs must precede the reading of max(verze), as they can create the very row it
    // looks for.
    _updateSqlWorkI(ctx, data, kKindsFromOldRows);
    _updateSqlWorkI(ctx, data, kMissingKinds);
    const std::int64_t current = _SQLInt(ctx, data, "select max(verze) from T09Verze where poradi =" + std::to_string(kind));
    _log(ctx,
         "Zjistil jsem cislo verze " + std::string(names.label) + std::to_string(current) + " level databáze " +
             std::to_string(level),
         "0");
    // Replaying a kind's whole history (or recording versions of scripts skipped for an
    // unknown level) would be worse than running nothing: the next reinstall tries again.
    if (current < 0 || level < 0) {
        _error(ctx, "Chyba u SQL prikazu",
               "Nelze zjistit " + std::string(current < 0 ? "číslo verze " : "level databáze pro ") +
                   std::string(names.label) + ", žádný script se nespustí",
               true);
        return true;
    }

    // The scripts come from the install database but run on the data connection. The comparison is
    // strict: with 120 recorded, 120 is not repeated and 125 runs. Rows sharing a version follow
    // PORADI.
    std::optional<DbResultSet> scripts =
        _OpenSQL(ctx, *ctx.state.ADC_INSTAL,
                 "select * from " + std::string(names.table) + " where Verze>" + std::to_string(current) +
                     " order by verze,poradi");
    // False is reserved for a failed script connection, so an unreadable script table lets the
    // reinstall continue.
    if (!scripts)
        return true;
    const std::size_t n = scripts->rows().size();
    std::size_t k = 1;
    for (; !scripts->eof(); scripts->next(), ++k) {
        // Versions are recorded row by row, so those stored before a lost connection remain and
        // the next run continues after them.
        if (!runVersionRow(ctx, kind, names, *scripts, level, k, n, from, to))
            return false;
    }
    return true;
}

} // namespace zuna::engine
