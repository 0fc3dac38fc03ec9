// The application's title: the caption of custom message boxes and of the platform's boxes.
#pragma once

#include <QString>

namespace zuna {

// Kept on the application object; the window system's display name is not used because
// it would be appended to every window caption.
void setApplicationTitle(const QString &title);
QString applicationTitle();

} // namespace zuna
