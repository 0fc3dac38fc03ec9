// The copy a trial reinstall works on, remembered in setupzuna.local.ini ([TRIAL] Copy) from
// its restore until it is dropped, so that a copy an interrupted trial left is found again.
#pragma once

#include "engine/copies/trial_copy.h"

#include <string>
#include <vector>

namespace zuna {
struct Context;
}

namespace zuna::trial {

// The files of every database on the server with their volume's free space; empty when
// they cannot be read (reported).
std::vector<ServerFile> serverFiles(Context &ctx);

// Remembers copy as the trial's copy; an empty name forgets it.
void rememberCopy(Context &ctx, const std::string &copy);

// Ends the sessions in copy and drops it; the data connection leaves first. Logged.
bool dropCopy(Context &ctx, const std::string &copy);

// A copy an interrupted trial left (remembered and still on the server) is offered for
// dropping (dropped without a question in the unattended modes). Needs the master connection.
void offerLeftoverCopy(Context &ctx);

} // namespace zuna::trial
