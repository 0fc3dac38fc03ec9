// The reinstall of one product database in its fixed order (VlastniInstalace), and the two
// version texts that decide whether it may run.
#pragma once

#include "engine/run/reinstall_hooks.h"
#include "engine/run/reinstall_steps.h"
#include "engine/schema/schema_engine.h"

#include <string>

namespace zuna {
struct Context;
struct DBZuna;
struct SetupState;
} // namespace zuna

namespace zuna::engine {

// The changes of one database's reinstall that have begun, for what a broken-off
// reinstall leaves undone.
struct ReinstallProgress {
    bool objectsDropped = false;   // TvorbaVsechObjektu began dropping
    bool constraintsOff = false;   // VypniConstraints began
    bool tablesChanged = false;    // kontrolaTab began
    bool samplesChanged = false;   // VzoroveTabulky began
    bool deployed = false;         // Nasazenivseho ended
};

// What a batch of reinstalls keeps from database to database.
struct ReinstallRun {
    ReinstallHooks hooks;
    ReinstallSteps steps = engineSteps();
    SchemaEngine schema;
    ReinstallProgress progress; // of the database now reinstalled
};

// DATUMCOMPILACE of the newest IKORVEN module of the product (data connection) and of the
// package (install connection); empty when there is none.
std::string VerzeOld(Context &ctx);
std::string verzenew(Context &ctx);

// Reinstalls FNazevDatabaze. False when the safety backup failed or the master connection
// was lost (the batch stops). A database that is skipped, or whose reinstall ends on a
// failure, gives true; a failure that ends it (no connection, no record, a read the changes
// depend on, a lost connection, an exception) is an error of the run (FBylaChyba), and the
// run record names its step and what it left undone.
bool VlastniInstalace(Context &ctx, ReinstallRun &run);

} // namespace zuna::engine
