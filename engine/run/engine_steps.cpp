// The engine's own routines as the steps of a reinstall.
#include "engine/run/reinstall_steps.h"

#include "engine/objects/deployment.h"
#include "engine/objects/programmable_objects.h"
#include "engine/objects/sample_tables.h"
#include "engine/schema/constraints.h"
#include "engine/schema/table_sync.h"

namespace zuna::engine {

ReinstallSteps engineSteps()
{
    ReinstallSteps steps;
    steps.TvorbaVsechObjektu = [](Context &ctx) { return TvorbaVsechObjektu(ctx); };
    steps.VypniConstraints = [](Context &ctx, SchemaEngine &schema) { VypniConstraints(ctx, schema); };
    steps.kontrolaTab = [](Context &ctx, SchemaEngine &schema) { kontrolaTab(ctx, schema); };
    steps.VzoroveTabulky = [](Context &ctx, bool BezPoScript) { return VzoroveTabulky(ctx, BezPoScript); };
    steps.Nasazenivseho = [](Context &ctx) { return Nasazenivseho(ctx); };
    return steps;
}

} // namespace zuna::engine
