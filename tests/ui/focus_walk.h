// Walks a window's focus chain with the Tab key, as a user does, and names the controls
// that get the focus.
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <string>
#include <vector>

namespace zuna::test {

// Shows window, focuses start and presses Tab until the focus is back on start (at most
// limit presses); the object names of the focused controls, start first.
inline std::vector<std::string> tabWalk(QWidget &window, QWidget &start, int limit = 60)
{
    window.show();
    window.activateWindow();
    QApplication::processEvents();
    start.setFocus(Qt::TabFocusReason);
    std::vector<std::string> names;
    QWidget *focused = QApplication::focusWidget();
    for (int i = 0; i < limit && focused; ++i) {
        names.push_back(focused->objectName().toStdString());
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(focused, &tab);
        focused = QApplication::focusWidget();
        if (focused == &start)
            break;
    }
    return names;
}

} // namespace zuna::test
