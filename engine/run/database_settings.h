// Checks and settings at the level of the server and of whole databases: the server's
// version, read-committed snapshot, the compatibility level and the edition question.
#pragma once

#include <cstdint>
#include <string>

namespace zuna {
struct Context;
}

namespace zuna::engine {

struct ReinstallHooks;

// The level every reinstalled database is raised to.
inline constexpr int kTargetLevel = 140;

// True when the server is SQL Server 2014 SP3 or newer. A version that cannot be read is
// refused with its own message: the reinstall cannot know what it runs against.
bool KontrolaVerzeServeru(Context &ctx, const ReinstallHooks &hooks);
// Switches the database to read-committed snapshot when the option is off, with no session
// of ours inside it: a data connection in that database is closed for the switch and
// opened again. False when it could not be opened again (logged).
bool enableReadCommittedSnapshot(Context &ctx, const std::string &databaseName);
// The compatibility level; -1 when it cannot be read.
std::int64_t VratLevel(Context &ctx, const std::string &name);
// Raises FNazevDatabaze to level 140 when it is lower (or unreadable).
void UpravaLevel(Context &ctx);
// The level button of the information panel: snapshot on, level 120 for 90, 100 and 110,
// panel refreshed. databaseName and levelText are what the panel shows.
void ZmenaLevel(Context &ctx, const ReinstallHooks &hooks, const std::string &databaseName,
                const std::string &levelText);
// False when the editions of the product and the install database differ and the user
// declines; asked in every mode.
bool versionConfirmation(Context &ctx);

} // namespace zuna::engine
