// The run record's entry for each database that VlastniInstalace takes: its versions and
// what became of it, for the machine-readable run report.
#pragma once

#include "foundation/run_record.h"

#include <string>
#include <vector>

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
// Its reinstall ended on a failure in step, leaving leftUndone undone; texts are masked
// before they are kept.
void recordFailure(Context &ctx, const std::string &text, const std::string &step = {},
                   const std::vector<std::string> &leftUndone = {});
// Every step ran; the outcome depends on the error reports made meanwhile and on whether
// the product service asked for could be installed.
void recordReinstalled(Context &ctx, const std::string &versionAfter, bool serviceFailed = false);

} // namespace zuna::engine
