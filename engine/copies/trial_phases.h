// The phases of a trial: each closes where the next begins, so their durations, statements
// and error reports add up to the trial's. Inside the copy's reinstall the phases are the
// run's own steps, timed through its step table.
#pragma once

#include "engine/copies/trial_counting.h"
#include "engine/copies/trial_report.h"
#include "engine/run/reinstall_steps.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace zuna::trial {

class PhaseClock {
  public:
    PhaseClock(Context &ctx, const StatementCounter &counter, std::vector<TrialPhase> &phases);

    // Closes the phase running since the last close (or since the clock began) as name.
    void close(const std::string &name, bool done, bool reinstallStep = false);

  private:
    Context &m_ctx;
    const StatementCounter &m_counter;
    std::vector<TrialPhase> &m_phases;
    std::chrono::steady_clock::time_point m_mark;
    std::int64_t m_statementsMark = 0;
    int m_errorsMark = 0;
};

// The reinstall's phases: "priprava" (connect, versions, snapshot switch, level) up to the
// first read, "cteni" (REI_INSTALSCRIPT, REI_SLOUPCE), the five steps by their names, and
// "zaver" (the version after) from the deployment's end to the run's.
class ReinstallPhases {
  public:
    using DeployWatcher = std::function<void(const engine::InstallScripts &)>;

    explicit ReinstallPhases(PhaseClock &clock) : m_clock(clock) {}

    // The steps, each closing its phase when it returns or throws; onDeploy sees the
    // deployment's scripts before they run.
    engine::ReinstallSteps timed(engine::ReinstallSteps steps, DeployWatcher onDeploy);
    // After the reinstall: "zaver", or "priprava" when it ended before the reads.
    void finish(bool reinstalled);

  private:
    void beginReads();

    PhaseClock &m_clock;
    bool m_readsBegun = false;
};

} // namespace zuna::trial
