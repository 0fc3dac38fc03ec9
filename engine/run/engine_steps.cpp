// The engine's own routines as the steps of a reinstall.
#include "engine/run/reinstall_steps.h"

#include "engine/run/object_steps.h"
#include "engine/schema/constraints.h"
#include "engine/schema/table_sync.h"

namespace zuna::engine {

ReinstallSteps engineSteps()
{
    ReinstallSteps steps;
    steps.VypniConstraints = [](Context &ctx, SchemaEngine &schema) { VypniConstraints(ctx, schema); };
    steps.kontrolaTab = [](Context &ctx, SchemaEngine &schema) { kontrolaTab(ctx, schema); };
    addObjectSteps(steps);
    return steps;
}

} // namespace zuna::engine
