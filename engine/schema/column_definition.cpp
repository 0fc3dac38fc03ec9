// Column definition texts and create-table statements from the held description.
#include "engine/schema/column_definition.h"

#include "foundation/trace_scope.h"
#include "engine/schema/schema_engine.h"
#include "foundation/text_util.h"

namespace zuna::engine {

namespace {

bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

// For character and binary types the length comes from COL_PREC, where -1 means max: 50 gives "
// (50) ", -1 gives "(max)". A numeric with 18 and 2 gives " (18,2) ", a datetime2 with scale 3
// gives "( 3) "; its scale 7 is the server's default and needs no text.
std::string lengthPart(const ColumnDescription &row)
{
    const std::string upper = toUpper(row.COL_TYPENAME);
    const int precision = row.COL_PREC.value_or(0);
    const int scale = row.COL_SCALE.value_or(0);
    if (contains(upper, "CHAR") || contains(upper, "BINARY"))
        return precision == -1 ? "(max)" : " (" + std::to_string(precision) + ") ";
    if (row.COL_TYPENAME == "numeric")
        return " (" + std::to_string(precision) + "," + std::to_string(scale) + ") ";
    if (row.COL_TYPENAME == "datetime2" && scale > 0 && scale < 7)
        return "( " + std::to_string(scale) + ") ";
    return " ";
}

std::string collationPart(const ColumnDescription &row)
{
    // Without the clause a character column of the "#R_" copy table would take the collation of
    // tempdb instead of that of the product database.
    const std::string upper = toUpper(row.COL_TYPENAME);
    return contains(upper, "CHAR") && !contains(upper, "BINARY") ? " collate database_default " : "";
}

} // namespace

std::string FieldCalc(const ColumnDescription &row, bool FDoplCon, bool &FDefault)
{
    // A computed column is its name and expression only; type, nullability and default do not
    // apply to it.
    if (row.iscomputed != 0)
        return row.COL_NAME + " as " + row.VYPOCET.value_or(std::string());

    std::string text = row.COL_NAME + " " + row.COL_TYPENAME;
    text += row.COL_IDENTITY ? " IDENTITY (1,1) " : " ";
    text += lengthPart(row);
    text += collationPart(row);
    text += row.COL_NULL ? " NULL " : " NOT NULL ";
    // FDefault is only ever set here, not cleared, so a caller that reads it must reset it before
    // each column. Example: Cena in T1 with the default ((0)) ends in "NOT NULL CONSTRAINT
    // DF_T1_Cena default ((0))".
    if (FDoplCon && row.DEFAULTTEXT && !row.COL_NULL) {
        text += "CONSTRAINT DF_" + row.TABLENAME + "_" + row.COL_NAME + " default " + *row.DEFAULTTEXT;
        FDefault = true;
    }
    return text;
}

std::string FieldCalc(SchemaEngine &engine, const ColumnDescription *row)
{
    return row ? FieldCalc(*row, engine.FDoplCon, engine.FDefault) : std::string();
}

std::string CreateTabulky(Context &ctx, SchemaEngine &engine, std::string_view TABLENAME, bool Presypat)
{
    TraceScope trace(ctx, "TFrm_srvMain.CreateTabulky");
    // The switch is shared through the engine, so it is put back after the text is built; without
    // Presypat the caller's setting applies.
    const bool remembered = engine.FDoplCon;
    if (Presypat)
        engine.FDoplCon = true;
    engine.ADS_CreateTable.ensureOpen(ctx);

    std::string statement =
        "CREATE TABLE " + (Presypat ? "#R_" + std::string(TABLENAME) : std::string(TABLENAME)) + " ( \r\n";
    bool first = true;
    for (const ColumnDescription *row : engine.ADS_CreateTable.table(TABLENAME)) {
        if (!first)
            statement += " ,\r\n";
        statement += FieldCalc(engine, row);
        first = false;
    }
    statement += " )";
    engine.FDoplCon = remembered;
    return statement;
}

} // namespace zuna::engine
