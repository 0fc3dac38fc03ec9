// Where the program's windows go on the screen: inside the screen's available area (no
// task bar over them), with the title bar visible, at any scale factor.
#pragma once

#include <QMargins>
#include <QRect>

class QWidget;

namespace zuna {

// The primary screen's geometry (a 1024 × 768 stand-in without a screen).
QRect screenGeometry();
// The available area of the screen the window is on (the primary screen before it is
// shown), in logical pixels.
QRect availableArea(const QWidget &window);
// The window's frame (title bar and borders) as the window system reports it once the
// window is shown; before that a frame of the usual size is assumed.
QMargins frameMarginsOf(const QWidget &window);
// Shrinks a top-level window to the available area when it is larger (never below its
// minimum size) and centres it there; the frame's top, the title bar, is never above the
// area's top, nor its left edge left of the area's left.
void centreOnScreen(QWidget &window);
// Moves the window back inside the available area only when its frame leaves it (after
// the window system has put its frame around it).
void keepInsideAvailableArea(QWidget &window);

} // namespace zuna
