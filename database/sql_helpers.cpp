// The SQL helper routines: one SQL text on one connection, every failure reported with
// the SQL in it, a simple result for the caller.
#include "database/sql_helpers.h"

#include "foundation/connection_loss.h"
#include "foundation/context.h"
#include "foundation/ini_file.h"
#include "foundation/text_util.h"
#include "foundation/trace_log.h"

#include <charconv>
#include <chrono>
#include <vector>

namespace zuna {

namespace {

// Statements slower than this many whole seconds leave a timing line.
constexpr long long kSlowSeconds = 30;

// Fallback for the download page named in the too-old message, used when the local setting for it
// is empty.
constexpr std::string_view kSql2008Sp2Page =
    "https://www.microsoft.com/downloads/en/details.aspx?FamilyID=8FBFC1DE-D25E-4790-88B5-7DDA1F1D4E17";

long long wholeSecondsSince(const Context &ctx, std::chrono::steady_clock::time_point start)
{
    // The cast drops the fraction, so 30.9 seconds counts as 30 and does not exceed kSlowSeconds;
    // a statement must run for at least 31 full seconds to leave a line. The steady clock keeps a
    // change of the system time from distorting the result.
    return std::chrono::duration_cast<std::chrono::seconds>(ctx.clock.steadyNow() - start).count();
}

std::string timingLine(long long seconds, std::string_view sql)
{
    return "Čas " + std::to_string(seconds) + " pro SQL příkaz " + std::string(sql);
}

// The first count characters of UTF-8 text (a character is never cut in half).
std::string_view utf8Prefix(std::string_view text, std::size_t count)
{
    std::size_t pos = 0;
    for (std::size_t chars = 0; pos < text.size() && chars < count; ++chars) {
        ++pos;
        // Bytes of the form 10xxxxxx continue a character, so they are taken along without being
        // counted. For "Čas" and a count of 1 the result is the two bytes of "Č". Text shorter
        // than count comes back whole.
        while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80)
            ++pos;
    }
    return text.substr(0, pos);
}

std::string timeoutLine(const DbConnection &connection)
{
    return "ConnectionTimeaut je " + std::to_string(connection.commandTimeout());
}

// The message of a column that a result set lacks, as the data-access layer words it.
std::string missingColumnMessage(std::string_view column)
{
    return "Field '" + std::string(column) + "' not found";
}

// The library's report of a failed statement, counted as an error of the run.
void reportCounted(Context &ctx, std::string_view title, const std::string &text)
{
    _ErrorMsg(ctx, title, text, true);
    countFailedStatement(ctx, std::string(title) + " " + text);
}

// Words a failed read by the kind of failure. Callers test connectionLost first and come here only
// for other failures, so a dropped connection does not get a second report from here.
void reportOpenFailure(Context &ctx, const DbConnection &connection, std::string_view sql, const DbFailure &failure)
{
    const std::string text(sql);
    switch (failure.kind) {
    case DbFailureKind::DataAccess:
        reportCounted(ctx, "Chyba u SQL příkazu ", "Chyba u SQL příkazu " + text + " " + failure.message());
        return;
    case DbFailureKind::Driver:
        reportCounted(ctx, "Chyba sql příkazu ",
                      "Chyba sql příkazu \"" + text + "Database" + connection.databaseName() + " " + failure.message());
        return;
    case DbFailureKind::NoErrorObject:
        reportCounted(ctx, "Chyba u SQL příkazu ", "Chyba u SQL příkazu " + text);
        return;
    }
}

// A connection the server dropped is reported once, with the statement that found it.
void reportLoss(Context &ctx, const DbConnection &connection, std::string_view sql, const DbFailure &failure)
{
    reportConnectionLoss(ctx, connection, std::string(sql) + " / " + failure.message());
}

// The text of a failed command; _ExecSQL and _updateSqlWorkI word it alike.
std::string commandFailureText(std::string_view sql, const DbFailure &failure)
{
    const std::string text(sql);
    switch (failure.kind) {
    case DbFailureKind::DataAccess:
        return "Chyba u SQL prikazu " + text + " / " + failure.message();
    case DbFailureKind::Driver:
        return "Neznama chyba u SQL prikazu " + text + "/" + failure.message();
    case DbFailureKind::NoErrorObject:
        break;
    }
    return "Neznama chyba u SQL prikazu " + text + "/";
}

// The title differs for each kind, which lets a reader of the reports tell the kinds apart even
// where the message texts are alike.
std::string_view execFailureTitle(DbFailureKind kind)
{
    switch (kind) {
    case DbFailureKind::DataAccess:
        return "Chyba u SQL prikazu";
    case DbFailureKind::Driver:
        return "Chyba u SQL prikazu  AA ";
    case DbFailureKind::NoErrorObject:
        break;
    }
    return "Chyba u SQL prikazu BB ";
}

// A part of the version text; one that is not a number counts as 0.
int versionPart(std::string_view text)
{
    const auto value = wholeNumber(text);
    // The range check comes before the cast because wholeNumber returns a long long: a negative
    // part, or one above the largest 32-bit int, also becomes 0.
    return value && *value >= 0 && *value <= 0x7fffffff ? static_cast<int>(*value) : 0;
}

// Restores the cursor when the reader leaves, whatever way it leaves.
class SqlWaitCursor {
  public:
    explicit SqlWaitCursor(Context &ctx) : m_ctx(ctx) { m_ctx.ui.setCursor(CursorKind::SqlWait); }
    ~SqlWaitCursor() { m_ctx.ui.setCursor(CursorKind::Default); }
    // A copy would set the cursor back to Default when it was destroyed, while the original was
    // still waiting.
    SqlWaitCursor(const SqlWaitCursor &) = delete;
    SqlWaitCursor &operator=(const SqlWaitCursor &) = delete;

  private:
    Context &m_ctx;
};

} // namespace

// Shares its sequence with openSqlEachRow: trace, refusal check, query, failure report, timing
// line. A refused statement returns before the query and adds no report here. The timing line and
// the closing trace are written only after success, so a failed statement leaves just its starting
// trace and its report.
std::optional<DbResultSet> _OpenSQL(Context &ctx, DbConnection &connection, std::string_view sql)
{
    _trace(ctx, "Zacatek prikazu " + std::string(sql), "9");
    const auto start = ctx.clock.steadyNow();
    _trace(ctx, timeoutLine(connection), "9");
    if (statementRefused(ctx, connection))
        return std::nullopt;
    auto result = connection.query(sql);
    if (!result) {
        // A loss has to be tested before the kind, because it has its own report and is not passed
        // to reportCounted.
        if (result.error().connectionLost)
            reportLoss(ctx, connection, sql, result.error());
        else
            reportOpenFailure(ctx, connection, sql, result.error());
        return std::nullopt;
    }
    // The log gets only the first 30 characters of the SQL here, while runSqlWork logs the whole
    // text.
    if (const long long seconds = wholeSecondsSince(ctx, start); seconds > kSlowSeconds)
        _logFile(ctx, timingLine(seconds, utf8Prefix(sql, 30)));
    _trace(ctx, "Konec prikazu " + std::string(sql), "9");
    // A column the caller asks for by a name the result lacks is the data-access layer's error.
    result->setMissingColumnHandler([&ctx, text = std::string(sql)](std::string_view column) {
        reportCounted(ctx, "Chyba u SQL příkazu ", "Chyba u SQL příkazu " + text + " " + missingColumnMessage(column));
    });
    // The handler set above goes out with the result and can run long after this call. It
    // therefore owns a copy of the SQL, whose view may be gone by then, but it refers to ctx,
    // which must outlive the result set.
    return std::move(*result);
}

bool openSqlEachRow(Context &ctx, DbConnection &connection, std::string_view sql,
                    const DbConnection::RowVisitor &visit)
{
    _trace(ctx, "Zacatek prikazu " + std::string(sql), "9");
    // The measured time includes the visitor's own work on the rows, so a slow visitor can cause a
    // timing line even when the server answered quickly.
    const auto start = ctx.clock.steadyNow();
    _trace(ctx, timeoutLine(connection), "9");
    if (statementRefused(ctx, connection))
        return false;
    // Columns the visitor asks for that the result lacks are reported after the read, where
    // _OpenSQL's caller would have met them.
    std::vector<std::string> missing;
    const auto result = connection.queryEachRow(sql, [&](DbResultSet &row) {
        // The names are copied because the handler receives only a view. They are not made unique:
        // a column reported missing for three rows is held, and later reported, three times. If
        // the read fails, the function returns before that report and the names are dropped.
        row.setMissingColumnHandler([&missing](std::string_view column) { missing.emplace_back(column); });
        visit(row);
    });
    if (!result) {
        if (result.error().connectionLost)
            reportLoss(ctx, connection, sql, result.error());
        else
            reportOpenFailure(ctx, connection, sql, result.error());
        return false;
    }
    if (const long long seconds = wholeSecondsSince(ctx, start); seconds > kSlowSeconds)
        _logFile(ctx, timingLine(seconds, utf8Prefix(sql, 30)));
    _trace(ctx, "Konec prikazu " + std::string(sql), "9");
    for (const std::string &column : missing)
        reportCounted(ctx, "Chyba u SQL příkazu ",
                      "Chyba u SQL příkazu " + std::string(sql) + " " + missingColumnMessage(column));
    return true;
}

// Runs a command that yields no rows to the caller. Unlike the reading routines it measures no
// time, so a slow command leaves no timing line here.
bool _ExecSQL(Context &ctx, DbConnection &connection, std::string_view sql)
{
    _trace(ctx, "Zacatek prikazu " + std::string(sql), "9");
    _trace(ctx, timeoutLine(connection), "9");
    if (statementRefused(ctx, connection))
        return false;
    auto result = connection.execute(sql);
    if (!result) {
        if (result.error().connectionLost)
            reportLoss(ctx, connection, sql, result.error());
        else
            reportCounted(ctx, execFailureTitle(result.error().kind), commandFailureText(sql, result.error()));
        return false;
    }
    _trace(ctx, "Konec prikazu " + std::string(sql), "9");
    return true;
}

std::string _SQLString(Context &ctx, DbConnection &connection, std::string_view sql)
{
    // Declared before the query so that the wait cursor covers both the query and the reading of
    // the value, and is reset on the failure return too.
    SqlWaitCursor cursor(ctx);
    const auto result = _OpenSQL(ctx, connection, sql);
    if (!result)
        return {};
    return result->asString(0);
}

std::int64_t _SQLInt(Context &ctx, DbConnection &connection, std::string_view sql)
{
    SqlWaitCursor cursor(ctx);
    const auto result = _OpenSQL(ctx, connection, sql);
    // _OpenSQL has already reported the failure. A caller cannot tell this -1 from a -1 stored in
    // the column.
    if (!result)
        return -1;
    return result->asInt(0);
}

// Adds the refusal check and the reports around runSqlWork. On a worker thread the refusal check
// is skipped and the statement goes straight to the connection.
bool _updateSqlWorkI(Context &ctx, DbConnection &connection, std::string_view Sqltext)
{
    // The loss is the UI thread's record; workers run their batches through the script runner.
    if (ctx.ui.isUiThread() && statementRefused(ctx, connection))
        return false;
    auto result = runSqlWork(ctx, connection, Sqltext);
    // The lambda refers to locals of this function, so it relies on onUiThread having run it
    // before returning.
    if (!result && result.error().connectionLost)
        onUiThread(ctx, [&] { reportLoss(ctx, connection, Sqltext, result.error()); });
    else if (!result)
        reportSqlWorkFailure(ctx, Sqltext, result.error());
    return result.has_value();
}

// Leaves reporting to the caller: the failure is returned untouched, before the timing and closing
// lines are written.
std::expected<void, DbFailure> runSqlWork(Context &ctx, DbConnection &connection, std::string_view Sqltext)
{
    // The filter is read once per statement: the script runner sends thousands of them.
    const bool traced = traceLineWritten(ctx, "9");
    if (traced) {
        _log(ctx, "Z TFrm_srvMain._updateSqlWorkI", "9");
        _log(ctx, "Zacatek prikazu je " + std::string(Sqltext), "9");
    }
    const auto start = ctx.clock.steadyNow();
    if (traced)
        _log(ctx, timeoutLine(connection), "9");
    auto result = connection.execute(Sqltext);
    if (!result)
        return result;
    // Stands outside the traced test, so a slow statement is passed to the log at level "0" even
    // when the level "9" lines are switched off.
    if (const long long seconds = wholeSecondsSince(ctx, start); seconds > kSlowSeconds)
        _log(ctx, timingLine(seconds, Sqltext), "0");
    if (traced) {
        _log(ctx, "Konec prikazu je " + std::string(Sqltext), "9");
        _log(ctx, "K TFrm_srvMain._updateSqlWorkI", "9");
    }
    return {};
}

void reportSqlWorkFailure(Context &ctx, std::string_view sql, const DbFailure &failure)
{
    _error(ctx, "Chyba u SQL prikazu", commandFailureText(sql, failure), true);
}

// Reads major, minor and build from the dotted version text. "10.00.2531" has its dots at
// positions 3 and 6, which gives 10, 0 and 2531, and the server counts as too old.
bool _CheckSQLVersion(Context &ctx, DbConnection &connection)
{
    const std::string version = connection.serverVersion();
    _logFile(ctx, "Verze MSSQL " + version);
    const std::string_view v = version;
    const int firstDot = _PosN(".", v, 1);
    const int secondDot = _PosN(".", v, 2);
    // _PosN counts from 1, so firstDot - 1 is the length of the text before the dot, and firstDot
    // itself is the zero-based index just after it. A part whose dot is missing becomes 0.
    const int major = firstDot > 0 ? versionPart(v.substr(0, firstDot - 1)) : 0;
    const int minor = secondDot > 0 ? versionPart(v.substr(firstDot, secondDot - firstDot - 1)) : 0;
    const int build = secondDot > 0 ? versionPart(v.substr(secondDot)) : 0;

    bool tooOld = false;
    // A version text without a dot gives major 0 and is therefore refused here as well.
    if (major <= 8) {
        _ErrorMsg(ctx, "Chyba verze ",
                  "Verze MSSQL je " + std::to_string(major) +
                      " ma být 9 (MSSQL 2005) - nainstalujte např. MSDE2000 z našeho CD",
                  true);
        tooOld = true;
    }
    // Only 10.0 has a minimum build. "10.50.1600" has minor 50 and passes whatever its build.
    if (major == 10 && minor == 0 && build < 4000) {
        std::string page = readLocalSetting(ctx, "DOWNLOAD", "Sql2008Sp2Url");
        if (page.empty())
            page = kSql2008Sp2Page;
        _ErrorMsg(ctx, "Chyba verze ",
                  "Verze MSSQL je " + version +
                      " má být minimálně 10.00.4000 (SP2) (MSSQL 2008) - stáhněte a nainstalujte verzi z " + page,
                  true);
        tooOld = true;
    }
    return tooOld;
}

std::optional<long long> wholeNumber(std::string_view text)
{
    // std::from_chars accepts a minus sign but not a plus, so the plus is removed first.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    long long value = 0;
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end pointer must reach the end of the text, so "12 " and "12a" are refused although they
    // begin with a number. A value too large for long long sets ec and is refused too.
    if (text.empty() || parsed.ec != std::errc() || parsed.ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Returns the 1-based position of the n-th occurrence, or 0 when there are fewer. For the second
// "." in "10.00.4000" the first dot, at index 2, is masked with '0', the next search finds index
// 5, and the result is 6.
int _PosN(std::string_view substring, std::string_view text, int n)
{
    if (substring.empty() || n < 1)
        return 0;
    // The mask differs from the substring in every character, so a found occurrence is
    // never found again and later positions do not shift.
    std::string mask(substring.size(), '0');
    for (std::size_t i = 0; i < substring.size(); ++i) {
        if (substring[i] == '0')
            mask[i] = 'X';
    }
    std::string work(text);
    std::size_t found = std::string::npos;
    for (int i = 0; i < n; ++i) {
        found = work.find(substring);
        if (found == std::string::npos)
            return 0;
        work.replace(found, mask.size(), mask);
    }
    return static_cast<int>(found) + 1;
}

std::string _ReplaceAll(std::string_view text, std::string_view oldText, std::string_view newText,
                        std::string_view flags)
{
    // An empty search text would be found at pos again and again without moving it, and the loop
    // below would not end.
    if (oldText.empty())
        return std::string(text);
    // A "U" or "u" anywhere in flags makes the search ignore case; other characters have no
    // effect.
    const bool ignoreCase = flags.find_first_of("Uu") != std::string_view::npos;
    auto next = [&](std::size_t from) {
        return ignoreCase ? findNoCase(text, oldText, from) : text.find(oldText, from);
    };
    std::string out;
    std::size_t pos = 0;
    for (std::size_t at = next(0); at != std::string_view::npos; at = next(pos)) {
        out.append(text.substr(pos, at - pos));
        out.append(newText);
        // The search goes on in the original text after the match, so inserted text is not
        // searched again: replacing "a" with "aa" in "aba" gives "aabaa" and ends.
        pos = at + oldText.size();
    }
    out.append(text.substr(pos));
    return out;
}

} // namespace zuna
