// The machine-readable run report: setupzunaA.json beside the run log, the last runs in
// setupzuna.json, and the exit code of the unattended modes.
#pragma once

#include "foundation/run_record.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>

namespace zuna {
struct Context;
struct SetupState;
} // namespace zuna

namespace zuna::reporting {

// Exit codes of an unattended run.
inline constexpr int kExitAllReinstalled = 0; // every selected database reinstalled without error
inline constexpr int kExitNotAllReinstalled = 1; // a database failed, was skipped or had SQL errors
inline constexpr int kExitNothingStarted = 2;    // login, lock, database or install database refused

// Runs kept in setupzuna.json, oldest first.
inline constexpr std::size_t kRunHistoryLength = 50;
inline constexpr int kRunReportFormat = 1;

std::string runReportPath(const SetupState &state);  // setupzunaA.json
std::string runHistoryPath(const SetupState &state); // setupzuna.json

// Starts the record of a run now and removes the previous run's setupzunaA.json, so that a
// run that never finishes leaves no report that could be taken for its own.
void beginRunReport(Context &ctx);

// The exit code the record stands for (the rule of the constants above).
int runExitCode(const RunRecord &record);
// The exit code of the program: the run's in the unattended modes ("/AUTO", "/SLUZBASTART"),
// 0 otherwise.
int programExitCode(const SetupState &state);

// The report of one run. Every text goes through the password mask once more.
nlohmann::ordered_json runReportJson(const SetupState &state);
// history (the text of setupzuna.json, may be empty) with run appended, the last keep runs.
// nullopt when the text is not a history this program wrote.
std::optional<nlohmann::ordered_json> mergedHistory(const std::string &history, const nlohmann::ordered_json &run,
                                                     std::size_t keep = kRunHistoryLength);

// Ends the run: end time, mode and startFailure (None when databases were run) go into the
// record, and the chosen databases (dx_seznam) that a stopped batch never reached are added
// as skipped, "not_run"; setupzunaA.json is written and merged into setupzuna.json, each
// through a temporary file and a rename, the merge under the lock of setupzuna.json.lock so
// that runs ending at once each keep their entry (a lock not had within a few seconds leaves
// the history as it is). A file that cannot be written is logged; the exit
// code stands. Written in every mode, with or without the report settings. Returns the exit
// code; a second call for the same run writes nothing and returns the same code.
int finishRunReport(Context &ctx, StartFailure failure = StartFailure::None);

} // namespace zuna::reporting
