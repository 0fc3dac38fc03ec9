// The summary of a real trial reinstall for the screenshots.
#pragma once

#include <functional>

class QWidget;

namespace zuna {

// Runs "Zkušební reinstalace" of zIvuz_Alfa from the main window with the program's handlers
// against the TDS stand-in serving the reinstall fixtures (the real ODBC driver), and hands
// the summary box, as the window shows it, to save before it is closed. False when the run
// could not be made or showed no summary (said on stderr).
bool trialSummary(const std::function<void(QWidget &box)> &save);

} // namespace zuna
