// The steps of the programmable objects and version scripts, filled into the step table.
#pragma once

#include "engine/run/reinstall_steps.h"

namespace zuna::engine {

void addObjectSteps(ReinstallSteps &steps);

} // namespace zuna::engine
