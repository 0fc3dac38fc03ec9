// The server's sessions from sp_who2, held on the client, one row per session, filtered on
// the databases chosen for the reinstall.
#pragma once

#include "foundation/db_result_set.h"

#include <optional>
#include <string>
#include <vector>

namespace zuna {
struct Context;
}

namespace zuna::users {

// Sessions below this number are the server's own.
inline constexpr long long kFirstUserSession = 50;

struct Session {
    std::string SPID;              // as the server sends it, blanks trimmed
    std::optional<long long> spid; // the parsed number; nothing when SPID is not a whole number
    std::string ProgramName;
    std::string HostName;
    std::string Login;
    std::string dbname;
};

// The sessions of an sp_who2 result, one each: values trimmed, the first of the two SPID
// columns, the first row of a session that a parallel request lists once per worker.
std::vector<Session> sessionsOf(const DbResultSet &who);

// "(dbname = 'A') or (dbname = 'B')": each name as a literal with ' doubled; empty for none.
std::string VratF(Context &ctx, const std::vector<std::string> &databases);

class SessionList {
  public:
    // Runs sp_who2 on the master connection. A failed query is reported by the SQL helpers
    // and leaves the list empty (false). sp_who2 sends one row per worker of a parallel
    // request and two columns named SPID: the first row of each session is kept.
    bool open(Context &ctx);
    // The filter of ADP_SP_who2AfterOpen: only sessions on one of these databases (names
    // without regard to case); all sessions when the list is empty.
    void setFilter(Context &ctx, const std::vector<std::string> &databases);

    const std::vector<Session> &all() const { return m_all; }
    const std::vector<Session> &rows() const { return m_rows; } // filtered
    const std::string &filterText() const { return m_filterText; }

  private:
    std::vector<Session> m_all;
    std::vector<Session> m_rows;
    std::vector<std::string> m_filter;
    std::string m_filterText;
};

} // namespace zuna::users
