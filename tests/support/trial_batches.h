// What a trial reinstall's batches may say of the production database: from the backup on,
// only the COPY_ONLY backup names it; before it, the list step's object checks.
#pragma once

#include <string>
#include <vector>

namespace zuna::test {

// Every batch that names database where a trial may not, with why; a missing or different
// backup is one such text. Empty when the production database was left alone. The backup
// goes to <dataFolder><copy>.bak and the restore's MOVE names the copy's files there.
std::vector<std::string> productionNamedByTheTrial(const std::vector<std::string> &batches,
                                                   const std::string &database, const std::string &copy,
                                                   const std::string &dataFolder);

} // namespace zuna::test
