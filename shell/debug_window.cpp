// The debug window.
#include "shell/debug_window.h"

#include "ui/screen_placement.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace zuna {

// Shows text lines in a read-only window that stays on top. appendLine shows and places the window
// when it is hidden, also after the user has closed it; while it is visible, new lines leave its
// position alone.
Tfrm_pis::Tfrm_pis(QWidget *parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frm_pis"));
    setWindowTitle(QString::fromUtf8("Ladící okno"));
    setAttribute(Qt::WA_QuitOnClose, false); // closing the main window still ends the program
    resize(420, 220);
    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("Memo1"));
    m_memo->setReadOnly(true);
    m_memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_memo);
}

void Tfrm_pis::appendLine(const QString &text)
{
    if (!isVisible()) {
        show();
        placeBottomLeft(); // the frame's height is known once the window is shown
    }
    m_memo->appendPlainText(text);
}

void Tfrm_pis::placeBottomLeft()
{
    const QRect area = availableArea(*this);
    // bottom() is the last row inside the area, hence the + 1: with top 0, bottom 1039 and a frame
    // 260 high, y is 780. A frame taller than the area starts at its top.
    move(area.left(), std::max(area.top(), area.bottom() + 1 - frameGeometry().height()));
}

} // namespace zuna
