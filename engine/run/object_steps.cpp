// The programmable objects and version scripts of engine/objects as reinstall steps.
#include "engine/run/object_steps.h"

#include "engine/objects/deployment.h"
#include "engine/objects/programmable_objects.h"
#include "engine/objects/sample_tables.h"

namespace zuna::engine {

void addObjectSteps(ReinstallSteps &steps)
{
    steps.TvorbaVsechObjektu = [](Context &ctx) { return TvorbaVsechObjektu(ctx); };
    steps.VzoroveTabulky = [](Context &ctx, bool BezPoScript) { return VzoroveTabulky(ctx, BezPoScript); };
    steps.Nasazenivseho = [](Context &ctx) { return Nasazenivseho(ctx); };
}

} // namespace zuna::engine
