// From "Reinstalace" to the end of a reinstall run, in the four run modes.
#pragma once

#include "engine/launch/launch_hooks.h"

#include <string>

namespace zuna {
struct Context;
struct SetupState;
} // namespace zuna

namespace zuna::launch {

// Seconds a message of an unattended run waits before its default answer, when no
// [AUTOSTART] MessageTimeout (setupzuna.local.ini) says otherwise.
inline constexpr int kDefaultMessageTimeout = 600;

// "/AUTO" and "/SLUZBASTART" runs, which often have no one at the screen. "/ZUNASTART" is
// a person's run even after its sign-in has set FAutoStart.
bool unattended(const SetupState &state);
// [AUTOSTART] MessageTimeout in seconds; the default for an empty, non-numeric or
// non-positive value.
int messageTimeoutSeconds(const Context &ctx);

// The version text (start page, confirmation, report).
std::string getRverze(const Context &ctx);

// "Reinstalace": sign in, check the lock and the server, list the product databases.
// True when the list is shown.
bool B_InstalClick(Context &ctx, const LaunchHooks &hooks);
// "Spustit reinstalaci": prepare and start the run. True when the run went through to
// its end or the users page was opened for the administrator.
bool B_UpravaClick(Context &ctx, const LaunchHooks &hooks);
// Runs the chosen databases (dx_seznam) and finishes the run. False when it stopped.
bool B_reinstalaceClick(Context &ctx, const LaunchHooks &hooks);
// "Pokračovat" on the users page: the run goes on.
void Act_PokracovatExecute(Context &ctx, const LaunchHooks &hooks);
// "Zkušební reinstalace": the reinstall of database rehearsed on a restored copy (signs in and
// takes the lock first when the list step has not); trialExitCode tells the result. True
// when the trial ran.
bool ZkusebniReinstalace(Context &ctx, const LaunchHooks &hooks, const std::string &database);
// The deferred start of the unattended modes: the list step, then the reinstall step only
// when the list step succeeded. An unattended run that stops early closes its window
// after the message time.
void Start(Context &ctx, const LaunchHooks &hooks);

} // namespace zuna::launch
