// Message boxes at least as wide as their title needs.
#include "ui/message_box_title.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

namespace zuna {

namespace {

// The frame's window icon, its close, minimise and maximise buttons and the margins.
constexpr int kTitleBarAllowance = 130;

} // namespace

int minimumWidthForTitle(const QString &title, const QFont &font)
{
    QFont bold = font;
    bold.setBold(true);
    return QFontMetrics(bold).horizontalAdvance(title) + kTitleBarAllowance;
}

// The box computes its size from its layout's minimum: a spacer row gives it the width.
void keepTitleVisible(QMessageBox &box)
{
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    if (!grid)
        return;
    const QMargins margins = grid->contentsMargins();
    const int width = minimumWidthForTitle(box.windowTitle(), box.font()) - margins.left() - margins.right();
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

} // namespace zuna
