// The stand-in's transcript in the form of the reinstall run's golden transcript, and the
// statement lines of a golden file, so that a run through the wire can be compared with it.
#pragma once

#include "tools/tds-standin/tds_standin.h"

#include <map>
#include <string>
#include <vector>

namespace zuna::test {

// "sql [database] |text|" for every batch and RPC, "sql [database] <BEGIN>" (COMMIT,
// ROLLBACK) for the transaction-manager requests, as the in-process fake records them;
// logins, cancels and disconnects are connection-level and left out. Texts named in
// abbreviations are shown as "<name>"; the program folder as "<program folder>".
std::vector<std::string> statementLines(const std::vector<standin::TranscriptEntry> &transcript,
                                        const std::map<std::string, std::string> &abbreviations,
                                        const std::string &programFolder);
// The same with a line for every login: "login #n [database] app |application|", and for
// a refused one "login refused #n [database] |numbers|".
std::vector<std::string> sessionLines(const std::vector<standin::TranscriptEntry> &transcript,
                                      const std::map<std::string, std::string> &abbreviations,
                                      const std::string &programFolder);

// The "sql ..." entries of a golden transcript, continuation lines joined to their entry.
std::vector<std::string> goldenStatementLines(const std::string &goldenPath);

} // namespace zuna::test
