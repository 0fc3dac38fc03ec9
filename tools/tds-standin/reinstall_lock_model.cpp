// The lock table's statements answered as SQL Server answers them.
#include "tools/tds-standin/reinstall_lock_model.h"

#include <regex>

namespace zuna::standin {

namespace {

using test::FakeAnswer;

// Sessions are numbered 50 + the connection, as in the fixtures.
constexpr int kFirstSession = 50;

// One row with one unnamed integer column; without a value the cell holds a default DbValue.
FakeAnswer integer(std::optional<long long> value)
{
    return FakeAnswer::table({DbColumn{"", DbColumnType::Integer}},
                             {DbRow{value ? DbValue(std::to_string(*value)) : DbValue()}});
}

FakeAnswer missing()
{
    return FakeAnswer::error(208, "Invalid object name '##ZUNAREINSTALACE'.", "42S02");
}

// The comparison is case-sensitive, so the statements must spell the table name in capitals.
bool mentions(const std::string &sql, const char *text)
{
    return sql.find(text) != std::string::npos;
}

} // namespace

ReinstallLockModel::ReinstallLockModel(std::function<bool(int)> sessionOpen) : m_sessionOpen(std::move(sessionOpen)) {}

// A holder of 0 means that no table exists, and the connection check is then skipped.
bool ReinstallLockModel::held() const
{
    return m_holder != 0 && m_sessionOpen(m_holder);
}

// Models the table through its holder's connection, a database name and a percentage. The order of
// the tests counts: creating the table and asking for its id must work without a table, while
// everything after the missing() check needs one.
std::optional<FakeAnswer> ReinstallLockModel::answer(const test::FakeSqlServer::Statement &s)
{
    static const std::regex progress(
        R"(^\s*UPDATE ##ZUNAREINSTALACE SET PROCENTO = (\d+),\s*Reinstalace_DB = N?'((?:[^']|'')*)')", std::regex::icase);
    if (!mentions(s.sql, "##ZUNAREINSTALACE"))
        return std::nullopt;
    if (!held())
        m_holder = 0; // the session that made it has ended: the table went with it
    const int me = kFirstSession + s.connection;
    std::smatch m;
    if (mentions(s.sql, "INTO ##ZUNAREINSTALACE")) {
        if (m_holder != 0)
            return FakeAnswer::error(2714, "There is already an object named '##ZUNAREINSTALACE' in the database.");
        // Creation records the connection as the holder; its end or a DROP TABLE frees the lock
        // again.
        m_holder = s.connection;
        m_database = s.database;
        m_percent = "0.0000";
        return FakeAnswer::ok().withRowCount(1);
    }
    // The stale-lock rule: the holder is always a live setupzuna session here.
    if (s.sql.starts_with(" if OBJECT_ID('TEMPDB..##ZUNAREINSTALACE')"))
        return FakeAnswer::ok();
    if (s.sql == "SELECT OBJECT_ID('TEMPDB..##ZUNAREINSTALACE')")
        return integer(m_holder ? std::optional<long long>(-1523) : std::nullopt); // temporary tables: negative ids
    if (m_holder == 0)
        return missing();
    // If connection 3 holds the lock, its session is 53: connection 3 reads 1, and connection 4,
    // being session 54, reads 0.
    if (s.sql == "SELECT TOP 1 CASE WHEN SPID=@@SPID THEN 1 ELSE 0 END FROM ##ZUNAREINSTALACE")
        return integer(kFirstSession + m_holder == me ? 1 : 0);
    // The session, database and percentage come from the model; the other columns are fixed text.
    if (s.sql == "select * from ##ZUNAREINSTALACE")
        return FakeAnswer::table({"HOSTNAME", "DBID", "DBNAME", "SPID", "SPUSTENO", "Reinstalace_DB", "procento"},
                                 {DbRow{"STANDIN", "1", "master", std::to_string(kFirstSession + m_holder),
                                        "2026-12-17 12:00:00.000", m_database, m_percent}});
    if (std::regex_search(s.sql, m, progress)) {
        // The pattern accepts whole digits, and the text is given four decimals like the starting
        // value: 45 is read back as 45.0000.
        m_percent = m[1].str() + ".0000";
        m_database = std::regex_replace(m[2].str(), std::regex("''"), "'");
        return FakeAnswer::ok().withRowCount(1);
    }
    if (mentions(s.sql, "DROP TABLE TEMPDB..##ZUNAREINSTALACE")) {
        // The table goes whichever connection sends the DROP, and the next creation succeeds.
        m_holder = 0;
        return FakeAnswer::ok();
    }
    return std::nullopt;
}

} // namespace zuna::standin
