// The held index list and the drop of the indexes on one column.
#include "engine/schema/index_list.h"

#include "engine/schema/constraint_capture.h"
#include "foundation/trace_scope.h"
#include "engine/schema/schema_engine.h"
#include "foundation/context.h"
#include "database/sql_helpers.h"
#include "database/sql_quote.h"
#include "foundation/text_util.h"
#include "foundation/trace_log.h"

#include <algorithm>

namespace zuna::engine {

namespace {

constexpr int kMaxKeyColumns = 16;

// Builds one SELECT per key position and joins them with UNION ALL. An index on (A,B) gives the
// rows 1/A and 2/B, and the fourteen remaining SELECTs drop it through the "is not null"
// condition. The temporary table lives as long as its connection, so an earlier one is removed
// first.
std::string buildQuery()
{
    std::string sql =
        "if object_id('tempdb..#SEZNAMINDEXU') is not null drop table #SEZNAMINDEXU\r\n"
        "select identity(int,1,1) as idcol,NAZEV,TABULKANAZEV,PORADI,SLOUPEC into #SEZNAMINDEXU from (\r\n";
    for (int n = 1; n <= kMaxKeyColumns; ++n) {
        if (n > 1)
            sql += "\r\nunion all\r\n";
        sql += "select NAZEV=i.name,TABULKANAZEV=o.name,PORADI=" + std::to_string(n) + ",SLOUPEC=" + indexKeyColumn(n) +
               "\r\n" + plainIndexSource() + "\r\n and " + indexKeyColumn(n) + " is not null";
    }
    sql += "\r\n) as X order by TABULKANAZEV,NAZEV,PORADI\r\nSELECT * from #SEZNAMINDEXU";
    return sql;
}

bool listed(const std::vector<std::string> &list, std::string_view key)
{
    return std::any_of(list.begin(), list.end(), [&](const std::string &item) { return equalsNoCase(item, key); });
}

} // namespace

const std::string &IndexList::query()
{
    static const std::string sql = buildQuery();
    return sql;
}

void IndexList::open(Context &ctx)
{
    // Clearing before the query means that a reopened list never mixes old rows with new ones.
    m_rows.clear();
    std::optional<DbResultSet> rows = _OpenSQL(ctx, *ctx.state.ADC_data, query());
    if (!rows)
        return;
    for (; !rows->eof(); rows->next()) {
        m_rows.push_back(IndexColumn{rows->asString("NAZEV"), rows->asString("TABULKANAZEV"),
                                     static_cast<int>(rows->asInt("PORADI")), rows->asString("SLOUPEC")});
    }
}

// The search runs over the held list, not over the server's catalog, so an index created after the
// list was opened is not found.
void ZrusIndexNaSloupcich(Context &ctx, SchemaEngine &engine, std::string_view Tabulka, std::string_view Sloupec)
{
    TraceScope trace(ctx, "TFrm_srvMain.ZrusIndexNaSloupcich");
    IndexList &list = engine.ADS_Index;
    std::vector<std::string> &dropped = ctx.state.FSeznamZrusindex;
    // From the last row to the first, so that erasing keeps the earlier positions.
    for (std::size_t i = list.rows().size(); i-- > 0;) {
        const IndexColumn &row = list.rows()[i];
        if (!equalsNoCase(row.TABULKANAZEV, Tabulka) || !equalsNoCase(row.SLOUPEC, Sloupec))
            continue;
        const std::string key = std::string(Tabulka) + "." + row.NAZEV;
        if (listed(dropped, key))
            continue;
        _log(ctx, "Ruším index " + row.NAZEV, "0");
        // The key is recorded before the drop runs, so an index gets one attempt even if the
        // statement fails.
        dropped.push_back(key);
        _updateSqlWorkI(ctx, *ctx.state.ADC_data,
                        "drop index " + quoteIdentifier(Tabulka) + "." + quoteIdentifier(row.NAZEV));
        // This erases only the row of the matching column and must come last, because row refers
        // into the list. For an index on (A,B), a call for A drops the index and leaves the row of
        // B; a later call for B finds that row, sees the key in the dropped list and skips it.
        list.erase(i);
    }
}

} // namespace zuna::engine
