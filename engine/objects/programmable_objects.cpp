// The record and the drops of procedures, views, triggers and functions.
#include "engine/objects/programmable_objects.h"

#include "database/sql_helpers.h"
#include "database/sql_quote.h"
#include "engine/objects/version_scripts.h"
#include "engine/schema/name_literal.h"
#include "foundation/trace_scope.h"
#include "foundation/change_note.h"
#include "foundation/context.h"
#include "foundation/text_util.h"
#include "foundation/trace_log.h"

#include <map>
#include <vector>

namespace zuna::engine {

namespace {

constexpr std::string_view kObjectList =
    "select Name,cast('' as ntext) as text,cast('' as ntext) as textCreate,cast('' as ntext) as textAlter, trideni = "
    "case when convert(nchar(2), o.xtype) = 'P' then 2 when convert(nchar(2), o.xtype) = 'V' then 1 when "
    "convert(nchar(2), o.xtype) = 'TR' then 3 end, ID,convert(nchar(2), o.xtype) as TYPOBJEKTU into ##OBJECT from "
    "sysobjects o where (convert(nchar(2), o.xtype) = 'P' or convert(nchar(2), o.xtype) = 'V' or convert(nchar(2), "
    "o.xtype) = 'TR'  or  convert(nchar(2), o.xtype) = 'FN' or convert(nchar(2), o.xtype) = 'IF') and category = 0 "
    "and left(name,3) <> 'SYS'  AND NOT EXISTS(SELECT 1 FROM C09180 c80 WHERE c80.name = O.NAME)  order by O.ID";

// The pieces are kept as ntext: a cast to text would turn letters outside the database's
// code page into '?' before the before scripts or the record could see them.
constexpr std::string_view kDefinitionPieces =
    "select Object_Name(O.Id) as ObjectName,cast(Text as ntext) as Text,c.ID,colid into ##coment from "
    "dbo.syscomments c, dbo.sysobjects o     where o.id = c.id and (convert(nchar(2), o.xtype) = 'P' or "
    "convert(nchar(2), o.xtype) = 'V' or convert(nchar(2), o.xtype) = 'TR' or  convert(nchar(2), o.xtype) = 'FN' or  "
    "convert(nchar(2), o.xtype) = 'IF' )  AND NOT EXISTS(SELECT 1 FROM C09180 c80 WHERE c80.name = o.NAME)  order by "
    "c.number, c.colid ";

constexpr std::string_view kStatusText = " Rušení procedure,triger,view,function ";
constexpr std::string_view kMilestone = "Rušení procedure,triger,view,function";

// A SELECT INTO's order does not hold for later reads: the pieces are read in order.
constexpr std::string_view kPiecesQuery = "select * from ##coment ORDER BY ID, colid";
constexpr std::string_view kObjectsQuery = "select * from ##Object order by trideni,ID";

void dropRecordTable(Context &ctx, std::string_view name, std::string_view path)
{
    _updateSqlWorkI(ctx, *ctx.state.ADC_data,
                    "if object_ID(" + quoteLiteral(path) + ")<>0 drop table ##" + std::string(name));
}

void dropRecordTables(Context &ctx)
{
    dropRecordTable(ctx, "coment", "tempdb..##coment");
    dropRecordTable(ctx, "object", "tempdb..##object");
}

// The definition of every object, its pieces joined in order; nullopt when they could not
// be read (reported).
std::optional<std::map<std::int64_t, std::string>> definitions(Context &ctx)
{
    // Each piece is joined as it arrives: the pieces are never held beside the definitions.
    std::map<std::int64_t, std::string> joined;
    const bool read = openSqlEachRow(ctx, *ctx.state.ADC_data, kPiecesQuery, [&joined](const DbResultSet &piece) {
        joined[piece.asInt("ID")] += piece.asString("Text");
    });
    if (!read)
        return std::nullopt;
    return joined;
}

// k counted from 1, as the progress of the passes has always been computed.
int passPosition(int base, std::size_t k, std::size_t n)
{
    return base + static_cast<int>(10 * (k + 1) / n);
}

// Unicode literals keep Czech letters; the definition is sent once and the server appends
// the separator.
std::string recordUpdate(std::int64_t id, const std::string &text, const std::string &textCreate)
{
    return "DECLARE @text nvarchar(max) = N" + quoteLiteral(text) + "\r\nUPDATE ##OBJECT SET text = @text, textCreate = N" +
           quoteLiteral(textCreate) + ", textAlter = @text + NCHAR(13) + NCHAR(10) + N' go' WHERE ID = " +
           std::to_string(id);
}

// False when a definition could not be recorded: then nothing may be dropped.
bool firstPass(Context &ctx, DbResultSet &objects, const std::map<std::int64_t, std::string> &joined)
{
    _log(ctx, "Z-Rušení 1", "0");
    const std::size_t n = objects.rows().size();
    std::size_t k = 0;
    bool recorded = true;
    for (objects.first(); !objects.eof(); objects.next(), ++k) {
        const std::int64_t id = objects.asInt("ID");
        const auto found = joined.find(id);
        static const std::string none;
        const std::string &text = found != joined.end() ? found->second : none;
        const std::optional<std::string> drop = objectDropStatement(objects.asString("TYPOBJEKTU"), objects.asString("Name"));
        recorded = _updateSqlWorkI(ctx, *ctx.state.ADC_data,
                                   recordUpdate(id, text, drop ? *drop + "\r\n go" : std::string())) &&
                   recorded;
        ctx.pozice(ctx, passPosition(5, k + 1, n));
    }
    return recorded;
}

void secondPass(Context &ctx, DbResultSet &objects)
{
    _log(ctx, "Z-Rušení 2", "0");
    const std::size_t n = objects.rows().size();
    std::size_t k = 0;
    for (objects.first(); !objects.eof(); objects.next(), ++k) {
        if (auto drop = objectDropStatement(objects.asString("TYPOBJEKTU"), objects.asString("Name"))) {
            const bool dropped = _updateSqlWorkI(ctx, *ctx.state.ADC_data, *drop);
            ctx.noteChange(ctx, {ChangeNote::Kind::ObjectDropped, objects.asString("Name"),
                                 trim(objects.asString("TYPOBJEKTU")), 0, !dropped});
        }
        ctx.pozice(ctx, passPosition(10, k + 1, n));
    }
}

} // namespace

std::string_view objectListStatement()
{
    return kObjectList;
}

std::string_view definitionPiecesStatement()
{
    return kDefinitionPieces;
}

std::optional<std::string> objectDropStatement(std::string_view kind, std::string_view name)
{
    const std::string code = trim(kind);
    std::string_view clause;
    if (code == "FN" || code == "IF")
        clause = ")> 0  drop function ";
    else if (code == "V")
        clause = ")> 0  drop VIEW ";
    else if (code == "P")
        clause = ")> 0  drop procedure ";
    else if (code == "TR")
        clause = ")> 0  drop trigger ";
    else
        return std::nullopt;
    // Object_ID parses its argument as a multi-part name: the name goes in bracket-quoted.
    const std::string quoted = quoteIdentifier(name);
    return "if Object_ID(" + nameLiteral(quoted) + std::string(clause) + quoted;
}

bool TvorbaVsechObjektu(Context &ctx)
{
    TraceScope trace(ctx, "TFrm_srvMain.TvorbaVsechObjektu");
    ctx.ui.setStatus(std::string(kStatusText));
    _log(ctx, "Z-" + std::string(kMilestone), "0");
    dropRecordTables(ctx);

    // The record is read whole before anything is dropped: an object whose definition was
    // not recorded must not be dropped.
    DbConnection &data = *ctx.state.ADC_data;
    if (!_updateSqlWorkI(ctx, data, kObjectList))
        return false;
    std::optional<DbResultSet> objects = _OpenSQL(ctx, data, kObjectsQuery);
    if (!objects || !_updateSqlWorkI(ctx, data, kDefinitionPieces))
        return false;
    std::optional<std::map<std::int64_t, std::string>> joined = definitions(ctx);
    if (!joined)
        return false;
    if (!objects->rows().empty()) {
        if (!firstPass(ctx, *objects, *joined))
            return false;
        joined.reset(); // recorded on the server; the drops and the scripts need it no more
        secondPass(ctx, *objects);
    }
    objects.reset();

    _log(ctx, "K-" + std::string(kMilestone), "0");
    _log(ctx, "Z-Script pred", "0");
    if (!RunScript(ctx, 1, 31, 34))
        return false;
    dropRecordTables(ctx);
    _log(ctx, "K-Script pred", "0");
    return true;
}

} // namespace zuna::engine
