// KontrolaInstalace, ZruseniMrize and pozice: the lock and progress table.
#include "engine/run/reinstall_lock.h"

#include "database/sql_helpers.h"
#include "database/sql_quote.h"
#include "engine/run/run_messages.h"
#include "foundation/trace_scope.h"
#include "foundation/context.h"
#include "foundation/text_util.h"
#include "foundation/trace_log.h"

#include <cstdlib>
#include <optional>
#include <string>

namespace zuna::engine {

namespace {

constexpr std::string_view kLockExists = "SELECT OBJECT_ID('TEMPDB..##ZUNAREINSTALACE')";
constexpr std::string_view kLockIsOurs = "SELECT TOP 1 CASE WHEN SPID=@@SPID THEN 1 ELSE 0 END FROM ##ZUNAREINSTALACE";

// A global temporary table lives as long as the session that made it, so a lock whose
// session ended is gone already. What remains to catch is a row whose session number now
// belongs to another program or to a later login: its holder is gone too. The server
// compiles a statement when it reaches it, and a missing table fails it even in a false
// IF: the table is read only inside EXEC, which runs only when the table exists.
constexpr std::string_view kStaleLockRule =
    " if OBJECT_ID('TEMPDB..##ZUNAREINSTALACE')<>0 EXEC('if not exists (select 1 from ##ZUNAREINSTALACE as Z "
    "inner join master..sysprocesses as P with(nolock) on P.spid=Z.SPID and P.login_time<=Z.SPUSTENO "
    "where rtrim(P.program_name)=''setupzuna'')  DROP TABLE TEMPDB..##ZUNAREINSTALACE')  ";

constexpr std::string_view kLockCreate =
    "DECLARE @DBID int  SELECT @DBID=DBID FROM master..sysprocesses with(nolock) WHERE SPID=@@SPID  SELECT "
    "HOSTNAME,DBID=@DBID,DBNAME=DB_NAME(@DBID),SPID=@@SPID,SPUSTENO=GETDATE(),Reinstalace_DB=DB_NAME(dbID)  "
    ",procento=cast(0 as money)  INTO ##ZUNAREINSTALACE  FROM master..sysprocesses with(nolock) WHERE SPID=@@SPID ";

class SilentModeOff {
  public:
    explicit SilentModeOff(Context &ctx) : m_ctx(ctx), m_previous(ctx.state.TichyRezim)
    {
        ctx.state.TichyRezim = false;
    }
    ~SilentModeOff() { m_ctx.state.TichyRezim = m_previous; }
    SilentModeOff(const SilentModeOff &) = delete;
    SilentModeOff &operator=(const SilentModeOff &) = delete;

  private:
    Context &m_ctx;
    bool m_previous;
};

std::string withoutLeadingZero(std::string_view digits)
{
    while (digits.size() > 1 && digits.front() == '0')
        digits.remove_prefix(1);
    return std::string(digits);
}

// "yyyy-mm-dd hh:mm:ss..." as "d.m.y h:m:s"; anything else as it came.
std::string lockTimeText(const std::string &stamp)
{
    if (stamp.size() < 19 || stamp[4] != '-' || stamp[10] != ' ')
        return stamp;
    const std::string_view s = stamp;
    return withoutLeadingZero(s.substr(8, 2)) + "." + withoutLeadingZero(s.substr(5, 2)) + "." +
           std::string(s.substr(2, 2)) + " " + withoutLeadingZero(s.substr(11, 2)) + ":" +
           withoutLeadingZero(s.substr(14, 2)) + ":" + withoutLeadingZero(s.substr(17, 2));
}

// A money value as the product prints it: "26.0000" is 26, "26.5000" is 26.5.
std::string moneyText(std::string text)
{
    text = trim(text);
    const std::size_t dot = text.find('.');
    if (dot == std::string::npos)
        return text;
    while (text.back() == '0')
        text.pop_back();
    if (text.back() == '.')
        text.pop_back();
    return text;
}

void showHolder(Context &ctx, DbConnection &master)
{
    std::string host, database, started, percent;
    if (std::optional<DbResultSet> lock = _OpenSQL(ctx, master, "select * from ##ZUNAREINSTALACE"); lock && !lock->eof()) {
        host = trim(lock->asString("HOSTNAME"));
        database = trim(lock->asString("REINSTALACE_DB"));
        started = lockTimeText(lock->asString("SPUSTENO"));
        percent = moneyText(lock->asString("PROCENTO"));
    }
    showText(ctx, "Reinstalaci má spuštěn počítač " + host + " reinstaluje se " + database + "." + "\r\n" +
                      " Reinstalace spustěna v " + started + "\r\n" + " a už je hotovo " + percent + " %. " +
                      "\r\n" + " více informací v tabulce ##ZUNAREINSTALACE ");
}

bool masterConnected(const Context &ctx)
{
    return ctx.state.ADC_master && ctx.state.ADC_master->connected();
}

} // namespace

std::string_view staleLockRule()
{
    return kStaleLockRule;
}

std::string_view lockCreateStatement()
{
    return kLockCreate;
}

bool KontrolaInstalace(Context &ctx)
{
    TraceScope trace(ctx, "TFrm_srvMain.KontrolaInstalace");
    if (!ctx.state.ADC_master)
        return true;
    DbConnection &master = *ctx.state.ADC_master;
    _updateSqlWorkI(ctx, master, kStaleLockRule);

    SilentModeOff shown(ctx);
    if (_CheckSQLVersion(ctx, master))
        return true;
    if (_SQLInt(ctx, master, kLockExists) != 0) {
        // This session's own lock is still this program's.
        if (_SQLInt(ctx, master, kLockIsOurs) > 0)
            return false;
        showHolder(ctx, master);
        return true;
    }
    if (_updateSqlWorkI(ctx, master, kLockCreate))
        return false;
    // Another program created the table a moment earlier, or the create failed outright:
    // either way the lock is not ours.
    _log(ctx, "Zámek ##ZUNAREINSTALACE se nepodařilo založit, reinstalace se nespustí", "0");
    // Temporary tables may have negative ids: only 0 (none) and -1 (the query failed) say no.
    if (const std::int64_t id = _SQLInt(ctx, master, kLockExists); id != 0 && id != -1)
        showHolder(ctx, master);
    return true;
}

void ZruseniMrize(Context &ctx)
{
    TraceScope trace(ctx, "TFrm_srvMain.ZruseniMrize");
    if (!masterConnected(ctx))
        return;
    DbConnection &master = *ctx.state.ADC_master;
    if (_SQLInt(ctx, master, kLockExists) != 0 && _SQLInt(ctx, master, kLockIsOurs) > 0)
        _updateSqlWorkI(ctx, master, " DROP TABLE TEMPDB..##ZUNAREINSTALACE  ");
}

void pozice(Context &ctx, int position)
{
    ctx.state.progressPosition = position;
    ctx.ui.setProgress(position);
    SetupState &state = ctx.state;
    if (!state.FNazevDatabaze.empty() && position != state.FPozice && state.ADC_master) {
        const std::string name = quoteLiteral(state.FNazevDatabaze);
        _updateSqlWorkI(ctx, *state.ADC_master,
                        "UPDATE ##ZUNAREINSTALACE SET PROCENTO = " + std::to_string(position) + "," +
                            "                             Reinstalace_DB = " + name + "," +
                            "                             DBID =DB_ID(" + name + ") where SPID = @@SPID");
    }
    state.FPozice = position;
    ctx.ui.processEvents();
}

void usePozice(Context &ctx)
{
    ctx.pozice = [](Context &c, int position) { pozice(c, position); };
}

} // namespace zuna::engine
