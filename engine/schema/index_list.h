// The index list ADS_Index: one row per key column of each plain index of the product
// database, held in the program; deleting a row never reaches the server.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zuna {
struct Context;
}

namespace zuna::engine {

struct SchemaEngine;

struct IndexColumn {
    std::string NAZEV;        // index name
    std::string TABULKANAZEV; // table
    int PORADI = 0;           // position of the column in the index, 1-16
    std::string SLOUPEC;      // column
};

class IndexList {
  public:
    // Unfolds the up to 16 key columns of every plain index into #SEZNAMINDEXU and returns it.
    static const std::string &query();

    // Reads the list on the data connection; a failed query leaves it empty (reported).
    void open(Context &ctx);
    void close() { m_rows.clear(); }
    const std::vector<IndexColumn> &rows() const { return m_rows; }
    void erase(std::size_t index) { m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(index)); }

  private:
    std::vector<IndexColumn> m_rows;
};

// Drops every plain index of the table that contains the column, each index once per
// database's reinstall (FSeznamZrusindex).
void ZrusIndexNaSloupcich(Context &ctx, SchemaEngine &engine, std::string_view Tabulka, std::string_view Sloupec);

} // namespace zuna::engine
