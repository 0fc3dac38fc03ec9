// Where the program's windows go on the screen.
#pragma once

#include <QRect>

class QWidget;

namespace zuna {

// The primary screen's geometry (a 1024 × 768 stand-in without a screen).
QRect screenGeometry();
// Moves a window so that its centre is the screen's centre.
void centreOnScreen(QWidget &window);

} // namespace zuna
