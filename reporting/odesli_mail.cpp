// The two halves of the reinstall report.
#include "reporting/odesli_mail.h"

#include "database/sql_helpers.h"
#include "foundation/context.h"
#include "foundation/trace_log.h"
#include "reporting/report_mail.h"
#include "reporting/report_rest.h"
#include "reporting/report_settings.h"

namespace zuna::reporting {

namespace {

// Error reports inside the report go to the log only: an unattended run must not wait on
// a message box, and the reports never change the run's error flags.
class QuietReport {
  public:
    // The caller's three values are saved by the initializers before the body sets TichyRezim, so
    // m_silent holds the old value.
    explicit QuietReport(SetupState &state)
        : m_state(state), m_silent(state.TichyRezim), m_error(state.FBylaChyba), m_errorText(state.FBylaChybaText)
    {
        m_state.TichyRezim = true;
    }
    ~QuietReport()
    {
        // Runs also when an exception leaves OdesliMail, and discards what the report's own steps
        // wrote to the error fields.
        m_state.TichyRezim = m_silent;
        m_state.FBylaChyba = m_error;
        m_state.FBylaChybaText = m_errorText;
    }
    // A copy would write the saved values back a second time.
    QuietReport(const QuietReport &) = delete;
    QuietReport &operator=(const QuietReport &) = delete;

  private:
    SetupState &m_state;
    bool m_silent;
    bool m_error;
    std::string m_errorText;
};

} // namespace

ReportDelivery OdesliMail(Context &ctx, const ReportRun &run)
{
    QuietReport quiet(ctx.state);
    const ReportSettings settings = readReportSettings(ctx);
    const std::string localIp = run.localIp.empty() ? _LocalIP() : run.localIp;
    RunRecord &record = ctx.state.runRecord;

    _log(ctx, "Z TFrm_srvMain.OdesliMail", "9");
    // Incomplete mail settings skip just this half; the REST record below is still tried, as it
    // also is after a failed mail.
    if (const std::string problem = mailSettingsProblem(settings); !problem.empty()) {
        _log(ctx, "OdesliMail - mail se neposílá: " + problem, "0");
        record.mail = Delivery{DeliveryOutcome::NotConfigured, problem};
    } else {
        record.mail = sendReportMail(ctx, settings, run.verze, localIp);
    }
    _log(ctx, "K TFrm_srvMain.OdesliMail", "9");

    std::string problem;
    // restBaseFor fills problem when it returns no address, so the text is set wherever the else
    // branch uses it.
    if (const auto base = restBaseFor(settings, localIp, problem)) {
        record.rest = sendReportRecord(ctx, settings, *base);
    } else {
        _log(ctx, "OdesliMail - záznam na REST server se neposílá: " + problem, "0");
        record.rest = Delivery{DeliveryOutcome::NotConfigured, problem};
    }
    // Failed, NotSent and NotConfigured all become false here; the difference and the reason stay
    // in the run record.
    return ReportDelivery{record.mail.outcome == DeliveryOutcome::Sent,
                          record.rest.outcome == DeliveryOutcome::Sent};
}

} // namespace zuna::reporting
