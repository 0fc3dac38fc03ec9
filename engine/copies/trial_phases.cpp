// Timing and counting the phases of a trial.
#include "engine/copies/trial_phases.h"

#include "foundation/context.h"

#include <utility>

namespace zuna::trial {

namespace {

constexpr const char *kPreparation = "priprava";
constexpr const char *kReads = "cteni";
constexpr const char *kEnd = "zaver";

// Runs step and closes its phase: done as done() says of the result, false when it throws.
template <typename Step, typename Done>
auto closing(PhaseClock &clock, std::string name, Step step, Done done)
{
    // The step is moved into the closure, which outlives this call, but the clock is held by
    // reference and must outlive the returned step.
    return [&clock, name = std::move(name), step = std::move(step), done](auto &&...args) {
        try {
            auto result = step(std::forward<decltype(args)>(args)...);
            clock.close(name, done(result), true);
            return result;
        } catch (...) {
            // The phase is closed on a throw too; otherwise its time and statements would fall
            // into the next one. The exception then travels on unchanged.
            clock.close(name, false, true);
            throw;
        }
    };
}

// A separate variant because a void result cannot be stored and judged; returning without an
// exception counts as done.
template <typename Step> auto closingVoid(PhaseClock &clock, std::string name, Step step)
{
    return [&clock, name = std::move(name), step = std::move(step)](auto &&...args) {
        try {
            step(std::forward<decltype(args)>(args)...);
        } catch (...) {
            clock.close(name, false, true);
            throw;
        }
        clock.close(name, true, true);
    };
}

} // namespace

// The marks start at the current counter values, so statements and error reports from before the
// clock are not charged to the first phase.
PhaseClock::PhaseClock(Context &ctx, const StatementCounter &counter, std::vector<TrialPhase> &phases)
    : m_ctx(ctx), m_counter(counter), m_phases(phases), m_mark(std::chrono::steady_clock::now()),
      m_statementsMark(counter.statements()), m_errorsMark(ctx.state.runRecord.errorReports)
{
}

void PhaseClock::close(const std::string &name, bool done, bool reinstallStep)
{
    // Each value is read once and serves as this phase's end and the next one's start, so nothing
    // falls between them. If the statement mark is 120 and the counter stands at 150, this phase
    // gets 30 and the next starts from 150.
    const auto now = std::chrono::steady_clock::now();
    const std::int64_t statements = m_counter.statements();
    const int errors = m_ctx.state.runRecord.errorReports;
    TrialPhase phase;
    phase.name = name;
    phase.reinstallStep = reinstallStep;
    phase.durationMs = std::chrono::duration_cast<std::chrono::milliseconds>(now - m_mark).count();
    phase.statements = statements - m_statementsMark;
    phase.errors = errors - m_errorsMark;
    phase.done = done;
    m_phases.push_back(std::move(phase));
    m_mark = now;
    m_statementsMark = statements;
    m_errorsMark = errors;
}

void ReinstallPhases::beginReads()
{
    // Only the first call closes the preparation; the flag also tells finish which phase is still
    // open.
    if (m_readsBegun)
        return;
    m_readsBegun = true;
    m_clock.close(kPreparation, true, true);
}

engine::ReinstallSteps ReinstallPhases::timed(engine::ReinstallSteps steps, DeployWatcher onDeploy)
{
    // Starts from an empty table, so a step added to ReinstallSteps must be wrapped here too or it
    // keeps its default. The wrappers hold this object and its clock by reference, so both must
    // outlive the returned table.
    engine::ReinstallSteps timed;
    const auto found = [](const auto &result) { return static_cast<bool>(result); };
    // The reads are one phase: it closes after the column description, or at the first
    // read that fails.
    timed.readInstallScripts = [this, read = std::move(steps.readInstallScripts)](Context &ctx) {
        // Must come before the read, or the read's time would count as preparation.
        beginReads();
        std::optional<engine::InstallScripts> scripts;
        try {
            scripts = read(ctx);
        } catch (...) {
            m_clock.close(kReads, false, true);
            throw;
        }
        // On success the phase stays open and the wrapper of readColumnDescription closes it, so
        // both reads share one entry.
        if (!scripts)
            m_clock.close(kReads, false, true);
        return scripts;
    };
    timed.readColumnDescription = closing(m_clock, kReads, std::move(steps.readColumnDescription), found);
    timed.TvorbaVsechObjektu = closing(m_clock, "TvorbaVsechObjektu", std::move(steps.TvorbaVsechObjektu), found);
    timed.VypniConstraints = closingVoid(m_clock, "VypniConstraints", std::move(steps.VypniConstraints));
    timed.kontrolaTab = closingVoid(m_clock, "kontrolaTab", std::move(steps.kontrolaTab));
    timed.VzoroveTabulky = closing(m_clock, "VzoroveTabulky", std::move(steps.VzoroveTabulky), found);
    timed.Nasazenivseho = closing(
        m_clock, "Nasazenivseho",
        [deploy = std::move(steps.Nasazenivseho), onDeploy = std::move(onDeploy)](Context &ctx,
                                                                                engine::InstallScripts scripts) {
            // The watcher must look before the scripts are moved into deploy. Its time counts
            // toward this phase, and if it throws, deploy does not run and the phase closes as not
            // done.
            if (onDeploy)
                onDeploy(scripts);
            return deploy(ctx, std::move(scripts));
        },
        found);
    return timed;
}

void ReinstallPhases::finish(bool reinstalled)
{
    // Closes whatever ran since the last close. After a failed read that is a short "zaver"
    // following the failed "cteni"; if no read began, the preparation itself is closed with the
    // run's result.
    m_clock.close(m_readsBegun ? kEnd : kPreparation, reinstalled, true);
}

} // namespace zuna::trial
