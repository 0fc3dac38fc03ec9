// The version text of the reinstall package: start page, confirmation and report.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zuna {

struct SetupState;

// From the content of verze.txt ("v:2026.10.1 ; 202610260954" gives
// "v:2026.10.1 26.10.2026 09:54 V"); empty when it holds no "v:"; without a whole stamp
// the date is left out. The suffix is " S" when the install database's file name holds
// SEMINAR, otherwise " V".
std::string versionTextFromFile(const std::vector<std::string> &lines, std::string_view databazeInstal);

// The new version's stamp + " ze dne " + FVerzeInstal in the "/ZUNASTART" mode or once the
// install database's version is known; otherwise the text of verze.txt.
std::string versionText(const SetupState &state, std::string_view novaVerze, std::string_view databazeInstal);

} // namespace zuna
