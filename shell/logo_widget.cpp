// The product's logo, drawn in the skin's colours.
#include "shell/logo_widget.h"

#include "ui/zuna_skin.h"

#include <QLinearGradient>
#include <QPainter>

namespace zuna {

// Paints the logo afresh at each paint event: a rounded gradient panel, a database drum, the word
// mark and a caption under it. The positions are offsets from the panel's edges, the drum and the
// word mark, so moving one of them moves what follows it.
LogoWidget::LogoWidget(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Image1"));
    setMinimumHeight(86);
}

QSize LogoWidget::sizeHint() const
{
    return {246, 86};
}

void LogoWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half pixel inset keeps the one pixel outline inside the widget.
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient background(area.topLeft(), area.bottomRight());
    background.setColorAt(0, QColor(0x3A, 0x7B, 0xD0));
    background.setColorAt(1, QColor(0x16, 0x3F, 0x7A));
    painter.setPen(QPen(QColor(0x12, 0x35, 0x66), 1));
    painter.setBrush(background);
    painter.drawRoundedRect(area, 5, 5);

    // A database drum beside the word mark.
    const QRectF drum(area.left() + 16, area.top() + 16, 36, area.height() - 32);
    paintDatabaseDrum(painter, drum);

    QFont word(QStringLiteral("Arial"));
    word.setBold(true);
    word.setPixelSize(34);
    word.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    painter.setFont(word);
    painter.setPen(Qt::white);
    // At the hinted width of 246 the drum ends at 52.5, so the text runs from 66.5 to 239.
    const QRectF text(drum.right() + 14, area.top() + 12, area.width() - drum.right() - 20, 40);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("ZUNA"));

    QFont caption(QStringLiteral("Arial"));
    caption.setPixelSize(12);
    painter.setFont(caption);
    painter.setPen(QColor(0xDC, 0xE9, 0xFA));
    painter.drawText(QRectF(text.left(), text.bottom() - 2, text.width(), 20), Qt::AlignLeft | Qt::AlignVCenter,
                     QString::fromUtf8("Instalace databáze"));
}

} // namespace zuna
