// Where the program's windows go on the screen.
#include "ui/screen_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace zuna {

namespace {

// A title bar and thin borders, as window managers draw them at scale 1.
constexpr QMargins kAssumedFrame(8, 32, 8, 8);

const QScreen *screenOf(const QWidget &window)
{
    if (const QScreen *own = window.screen())
        return own;
    return QGuiApplication::primaryScreen();
}

// The frame's top-left (what move() takes for a window) that keeps the whole frame inside
// area when it fits; else the title bar and the left edge.
QPoint clampedFramePosition(QPoint framePosition, QSize frameSize, const QRect &area)
{
    const int x = std::max(area.left(), std::min(framePosition.x(), area.right() + 1 - frameSize.width()));
    const int y = std::max(area.top(), std::min(framePosition.y(), area.bottom() + 1 - frameSize.height()));
    return {x, y};
}

// The window's size bounded by the room the area leaves inside the frame, never below the
// window's minimum.
void fitSize(QWidget &window, const QRect &area, QMargins frame)
{
    const QSize size = window.size().boundedTo(area.size().shrunkBy(frame)).expandedTo(window.minimumSize());
    if (size != window.size())
        window.resize(size);
}

} // namespace

QRect screenGeometry()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

QRect availableArea(const QWidget &window)
{
    const QScreen *screen = screenOf(window);
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

QMargins frameMarginsOf(const QWidget &window)
{
    if (!window.isVisible())
        return kAssumedFrame;
    const QRect frame = window.frameGeometry();
    const QRect inner = window.geometry();
    return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
            frame.bottom() - inner.bottom()};
}

void centreOnScreen(QWidget &window)
{
    const QRect area = availableArea(window);
    const QMargins frame = frameMarginsOf(window);
    fitSize(window, area, frame);
    const QSize frameSize = window.size().grownBy(frame);
    const QPoint centred(area.x() + (area.width() - frameSize.width()) / 2,
                         area.y() + (area.height() - frameSize.height()) / 2);
    window.move(clampedFramePosition(centred, frameSize, area));
}

void keepInsideAvailableArea(QWidget &window)
{
    const QRect area = availableArea(window);
    if (area.contains(window.frameGeometry()))
        return;
    const QMargins frame = frameMarginsOf(window);
    fitSize(window, area, frame);
    window.move(clampedFramePosition(window.frameGeometry().topLeft(), window.size().grownBy(frame), area));
}

} // namespace zuna
