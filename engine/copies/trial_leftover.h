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

// The files of every database with their logical names (Nazev, Logicky, Soubor); names no
// database.
std::string namedFilesStatement();

// <x>_ZKOUSKA or <x>_ZKOUSKA_<n> (n from 2), as freeCopyName names a copy.
bool isCopyName(const std::string &name);

// Remembers copy as the trial's copy; an empty name forgets it.
void rememberCopy(Context &ctx, const std::string &copy);

// Ends the sessions in copy and drops it; the data connection leaves first. Logged.
bool dropCopy(Context &ctx, const std::string &copy);

// A copy an interrupted trial left (remembered and still on the server) is offered for
// dropping (dropped without a question in the unattended modes). Only a verified copy is
// offered: its name is a copy's and every file of it is named as the trial names a copy's
// files; any other remembered name is logged and forgotten, never dropped. Answered No or a
// failed drop, it stays remembered. Needs the master connection and the reinstall lock.
void offerLeftoverCopy(Context &ctx);

} // namespace zuna::trial
