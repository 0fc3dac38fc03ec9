// The trial reinstall: the real reinstall of a database run on a restored copy of it, the
// production database only read by a COPY_ONLY backup; the copy and the backup file are
// removed at the end unless [TRIAL] Keep=1.
#pragma once

#include <string>

namespace zuna {
struct Context;
}

namespace zuna::trial {

// Exit codes of /ZKOUSKA.
inline constexpr int kTrialClean = 0;     // the trial ran without error
inline constexpr int kTrialFoundErrors = 1; // it ran and found errors
inline constexpr int kTrialNotRun = 2;    // it could not run

struct TrialResult {
    int exitCode = kTrialNotRun;
    std::string summary; // a short Czech text for the window
};

// Runs the trial of database. The caller has signed in, taken the reinstall lock and restored
// the install database. Writes setupzunaZ.json and logs the details.
TrialResult runTrial(Context &ctx, const std::string &database);

} // namespace zuna::trial
