// The steps of one database's reinstall that other engine subsystems own: the reads the
// changes depend on, the programmable objects, the constraint switch-off, the table
// synchronization, the sample tables and the deployment. The run calls them through this
// table so that a test can stand one in.
#pragma once

#include "engine/objects/deployment.h"

#include <functional>
#include <optional>

namespace zuna {
struct Context;
}

namespace zuna::engine {

struct SchemaEngine;

struct ReinstallSteps {
    // Read before anything is changed; nullopt / false when they cannot be (reported).
    std::function<std::optional<InstallScripts>(Context &)> readInstallScripts;
    std::function<bool(Context &, SchemaEngine &)> readColumnDescription;
    // False: the record could not be made or a connection failed, this database's
    // reinstall ends (the reason was reported).
    std::function<bool(Context &)> TvorbaVsechObjektu;
    std::function<void(Context &, SchemaEngine &)> VypniConstraints;
    std::function<void(Context &, SchemaEngine &)> kontrolaTab;
    std::function<bool(Context &, bool BezPoScript)> VzoroveTabulky;
    std::function<bool(Context &, InstallScripts)> Nasazenivseho;
};

// The engine's own routines.
ReinstallSteps engineSteps();

} // namespace zuna::engine
