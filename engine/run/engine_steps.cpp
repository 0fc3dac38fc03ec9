// The engine's own routines as the steps of a reinstall.
#include "engine/run/reinstall_steps.h"

#include "engine/objects/programmable_objects.h"
#include "engine/objects/sample_tables.h"
#include "engine/schema/constraints.h"
#include "engine/schema/schema_engine.h"
#include "engine/schema/table_sync.h"
#include "foundation/trace_log.h"

namespace zuna::engine {

namespace {

// A description without any column would drop every column of every table: a damaged
// install database, not a product without tables.
bool columnDescriptionRead(Context &ctx, SchemaEngine &schema)
{
    if (!schema.ADS_CreateTable.ensureOpen(ctx))
        return false; // reported by _OpenSQL
    if (!schema.ADS_CreateTable.empty())
        return true;
    _error(ctx, "Chyba instalační databáze",
           "Popis sloupců REI_SLOUPCE v instalační databázi je prázdný, tabulky a sloupce se nemění", true);
    return false;
}

} // namespace

ReinstallSteps engineSteps()
{
    ReinstallSteps steps;
    steps.readInstallScripts = [](Context &ctx) { return readInstallScripts(ctx); };
    steps.readColumnDescription = columnDescriptionRead;
    steps.TvorbaVsechObjektu = [](Context &ctx) { return TvorbaVsechObjektu(ctx); };
    steps.VypniConstraints = [](Context &ctx, SchemaEngine &schema) { VypniConstraints(ctx, schema); };
    steps.kontrolaTab = [](Context &ctx, SchemaEngine &schema) { kontrolaTab(ctx, schema); };
    steps.VzoroveTabulky = [](Context &ctx, bool BezPoScript) { return VzoroveTabulky(ctx, BezPoScript); };
    steps.Nasazenivseho = [](Context &ctx, InstallScripts scripts) { return Nasazenivseho(ctx, std::move(scripts)); };
    return steps;
}

} // namespace zuna::engine
