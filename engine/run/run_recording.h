// The run record's entry for each database that VlastniInstalace takes: its versions and
// what became of it, for the machine-readable run report.
#pragma once

#include "foundation/run_record.h"

#include <string>

namespace zuna {
struct Context;
}

namespace zuna::engine {

// Opens the entry of a database whose reinstall starts now. A record already written (or
// never begun) starts afresh.
void beginDatabaseRecord(Context &ctx, const std::string &name);
// The database's version before the reinstall, as the version gate read it.
void recordVersionBefore(Context &ctx, const std::string &version);
// The database was left untouched.
void recordSkip(Context &ctx, SkipReason reason);
// Its reinstall ended on a failure; text is masked before it is kept.
void recordFailure(Context &ctx, const std::string &text);
// Every step ran; the outcome depends on the error reports made meanwhile.
void recordReinstalled(Context &ctx, const std::string &versionAfter);

} // namespace zuna::engine
