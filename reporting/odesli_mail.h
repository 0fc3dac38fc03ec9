// OdesliMail: the report of a reinstall run, by mail and to the REST server.
#pragma once

#include <string>

namespace zuna {
struct Context;
}

namespace zuna::reporting {

// What the caller knows of the run; the run's outcome joins here for the run report.
struct ReportRun {
    std::string verze;   // the reinstall's version text (getRverze)
    std::string localIp; // empty: _LocalIP()
};

// What became of the two reports (the run's outcome is never changed by them).
struct ReportDelivery {
    bool mailSent = false;
    bool recordStored = false;
};

// Sends the mail, then the REST record. Each half logs one line of its outcome: skipped
// (settings missing), sent, or failed with the reason; the outcomes go into the run record
// (runRecord.mail, runRecord.rest) for setupzunaA.json. No message box appears while it runs
// (silent for its duration), and FBylaChyba is left as it was.
ReportDelivery OdesliMail(Context &ctx, const ReportRun &run);

} // namespace zuna::reporting
