// The install database's column description (REI_SLOUPCE), read once per run and held
// in the program; lookups by table, or by table and column, never go to the server.
#pragma once

#include "foundation/db_result_set.h"

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zuna {
struct Context;
}

namespace zuna::engine {

// One row of REI_SLOUPCE.
struct ColumnDescription {
    std::string TABLENAME;
    int TABLE_ID = 0;
    std::string COL_NAME;
    int COL_ID = 0;
    std::string COL_TYPENAME;
    std::optional<int> COL_LEN;
    std::optional<int> COL_PREC;
    std::optional<int> COL_SCALE;
    bool COL_NULL = false;
    bool COL_IDENTITY = false;
    std::optional<std::string> DEFAULTTEXT;
    int colstat = 0;
    int iscomputed = 0;
    std::optional<std::string> VYPOCET;
};

// The data set ADS_CreateTable: "select * from REI_SLOUPCE order by TABLE_ID,COL_ID" on the
// install connection, opened on first use and kept for the run.
class InstallSchema {
  public:
    static constexpr std::string_view kQuery = "select * from REI_SLOUPCE order by TABLE_ID,COL_ID";

    // Opens the description when it is not open yet; false when the query failed (reported
    // by _OpenSQL; the next use tries again).
    bool ensureOpen(Context &ctx);
    bool isOpen() const { return m_open; }
    bool empty() const { return m_rows.empty(); }
    void close();

    // The table's rows in the order read (TABLE_ID, COL_ID); names without regard to case.
    std::vector<const ColumnDescription *> table(std::string_view tableName) const;
    const ColumnDescription *column(std::string_view tableName, std::string_view columnName) const;
    // The description's own spelling of a table name; nullopt when it does not know it.
    std::optional<std::string> tableName(std::string_view tableName) const;

  private:
    const std::vector<std::size_t> *rowsOf(std::string_view tableName) const;

    bool m_open = false;
    std::deque<ColumnDescription> m_rows; // grows without moving what it holds
    std::unordered_map<std::string, std::vector<std::size_t>> m_byTable; // upper-case name
};

} // namespace zuna::engine
