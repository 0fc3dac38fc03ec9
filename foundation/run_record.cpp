// The names of a database's outcomes in the reports.
#include "foundation/run_record.h"

namespace zuna {

const char *outcomeText(DatabaseOutcome outcome)
{
    switch (outcome) {
    case DatabaseOutcome::Reinstalled:
        return "reinstalled";
    case DatabaseOutcome::ReinstalledWithErrors:
        return "reinstalled_with_sql_errors";
    case DatabaseOutcome::ReinstalledServiceFailed:
        return "reinstalled_service_failed";
    case DatabaseOutcome::Skipped:
        return "skipped";
    case DatabaseOutcome::Failed:
        return "failed";
    }
    return "failed";
}

} // namespace zuna
