// ObnovaDat: the install database found (or created), restored from the shipped backup,
// cleared of other sessions and connected as the install connection.
#pragma once

#include <string>

namespace zuna {
struct Context;
}

namespace zuna::engine {

struct ReinstallHooks;

// What a database of the install database's name family turned out to be when probed.
enum class FamilyDatabase {
    Absent,    // no such database
    Droppable, // online, readable, and neither C0000 nor T20KFH in it
    Product,   // a product database: never dropped
    Unreadable // offline, no access or the probe failed: never dropped
};
FamilyDatabase probeFamilyDatabase(Context &ctx, const std::string &name);

// The restore command, every path and name quoted.
std::string restoreCommand(const std::string &database, const std::string &backupPath, const std::string &logical1,
                           const std::string &physical1, const std::string &logical2, const std::string &physical2);

// True when the install database is present, restored (unless [SQL] BEZRESTORE is "1") and
// connected; false when the launch must stop (the reason has been shown).
bool ObnovaDat(Context &ctx, const ReinstallHooks &hooks);

} // namespace zuna::engine
