// Stands in for the programmable objects while engine/objects is not part of the build: a
// reinstall cannot run without them, so each step reports that and ends the database.
#include "engine/run/object_steps.h"

#include "foundation/trace_log.h"

namespace zuna::engine {

namespace {

bool missing(Context &ctx)
{
    _log(ctx, "Programovatelné objekty nejsou součástí tohoto sestavení", "0");
    return false;
}

} // namespace

void addObjectSteps(ReinstallSteps &steps)
{
    steps.TvorbaVsechObjektu = [](Context &ctx) { return missing(ctx); };
    steps.VzoroveTabulky = [](Context &ctx, bool) { return missing(ctx); };
    steps.Nasazenivseho = [](Context &ctx) { return missing(ctx); };
}

} // namespace zuna::engine
