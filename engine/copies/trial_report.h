// The report of a trial reinstall, setupzunaZ.json beside the run report.
#pragma once

#include "engine/copies/trial_changes.h"
#include "foundation/run_record.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zuna {
struct Context;
struct SetupState;
} // namespace zuna

namespace zuna::trial {

// One phase: the trial's own ("kontrola", "zaloha", "obnova", "uklid") or a step of the
// copy's reinstall ("priprava", "cteni", "TvorbaVsechObjektu", …, "zaver").
struct TrialPhase {
    std::string name;
    bool reinstallStep = false;
    std::int64_t durationMs = 0;
    std::int64_t statements = 0;
    int errors = 0;
    bool done = false;
};

struct TrialReport {
    std::string database;
    std::string copy;
    bool kept = false;
    std::vector<TrialPhase> phases;
    std::string versionBefore, versionAfter;
    DatabaseOutcome outcome = DatabaseOutcome::Failed;
    int errorCount = 0;
    std::string firstError; // masked, as the run record keeps it
    std::string firstErrorStatement; // masked and bounded; empty when not known
    std::string firstErrorPhase;
    std::int64_t statements = 0;
    std::int64_t reinstallMs = 0;
    std::int64_t totalMs = 0;
    TrialChanges changes;
};

std::string trialReportPath(const SetupState &state); // setupzunaZ.json
std::string trialReportText(const TrialReport &report);
// Written through a temporary file and a rename; a failure is logged.
void writeTrialReport(Context &ctx, const TrialReport &report);

} // namespace zuna::trial
