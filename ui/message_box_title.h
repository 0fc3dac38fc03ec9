// Message boxes at least as wide as their title needs, so the title bar shows it whole.
#pragma once

#include <QString>

class QFont;
class QMessageBox;

namespace zuna {

// The width a window needs so that its title bar shows title whole: the text in the bold
// title font plus the window icon and buttons of the frame.
int minimumWidthForTitle(const QString &title, const QFont &font);

// Widens the box to its title's needs (the platform box sizes itself to its text only).
void keepTitleVisible(QMessageBox &box);

} // namespace zuna
