// Temporary tables as SQL Server keeps them: #local ones per session, ##global ones seen by
// every session, both gone with the session that made them. A statement is compiled when it
// is reached, so a read of one that does not exist fails at that moment (208), also inside
// an IF condition; a statement in a branch that is not taken, or text of an EXEC('…') that
// is not reached, is never compiled.
#pragma once

#include "tests/support/fake_rules.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace zuna::standin {

class TempTables {
  public:
    // Runs the batch of a connection against the tables: the error it raises (208 for a read
    // of a missing table, 2714 for a second CREATE, 3701 for a DROP of a missing one), or
    // nullopt after its creations and drops took effect. An INSERT whose column list names a
    // rowversion column of a table made by CREATE TABLE fails with 273. Branches whose condition is not a
    // test of a temporary table's OBJECT_ID are taken as unknown: nothing in them counts.
    std::optional<test::FakeAnswer> run(int connection, std::string_view sql);
    // The session ended: its tables go with it.
    void endSession(int connection);
    bool exists(int connection, std::string_view name) const;

  private:
    friend class TempTablesRun;

    std::set<std::pair<int, std::string>> m_local; // connection, upper-case name
    std::map<std::string, int> m_global;           // upper-case name → the connection that made it
    std::map<std::string, std::set<std::string>> m_rowversions; // table key → its rowversion columns (upper case)
};

} // namespace zuna::standin
