// Every other way text reaches a number field (the menu's Paste, a middle-click paste, a
// drop) goes through the same typing rules as a keystroke.
#include "ui/k_edit.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>

#include <algorithm>

namespace zuna {

namespace {

// The standard menu's Paste: named "edit-paste" in newer Qt, known by its caption before.
QAction *pasteActionOf(const QMenu &menu)
{
    const QString caption = QCoreApplication::translate("QLineEdit", "&Paste");
    for (QAction *action : menu.actions()) {
        if (action->objectName() == QLatin1String("edit-paste") || action->text().section(u'\t', 0, 0) == caption)
            return action;
    }
    return nullptr;
}

} // namespace

// The other separator of the filter becomes the system's one, as it does when typed.
QString TKEdit::withSystemSeparator(const QString &text) const
{
    const QChar other = m_number.CharComma == u',' ? QChar(u'.') : QChar(u',');
    if (!isNumberMode() || !m_number.Filtr.contains(other))
        return text;
    QString mapped = text;
    mapped.replace(other, m_number.CharComma);
    return mapped;
}

bool TKEdit::insertFiltered(const QString &inserted)
{
    if (isReadOnly())
        return false;
    const QString mapped = withSystemSeparator(inserted);
    int caret = 0;
    QString candidate = textOutsideSelection(&caret);
    candidate.insert(caret, mapped);
    if (!acceptsNumberText(candidate))
        return false;
    rememberPrevious();
    insert(mapped);
    return true;
}

void TKEdit::pasteFiltered(QClipboard::Mode mode)
{
    if (const QClipboard *clipboard = QGuiApplication::clipboard())
        insertFiltered(clipboard->text(mode));
}

// The standard menu, whose Paste goes through the number filter in the number modes.
void TKEdit::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu();
    if (isNumberMode()) {
        if (QAction *paste = pasteActionOf(*menu)) {
            disconnect(paste, &QAction::triggered, this, nullptr);
            connect(paste, &QAction::triggered, this, [this] { pasteFiltered(QClipboard::Clipboard); });
        }
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

void TKEdit::mouseReleaseEvent(QMouseEvent *event)
{
    const QClipboard *clipboard = QGuiApplication::clipboard();
    const bool selectionPaste = event->button() == Qt::MiddleButton && clipboard && clipboard->supportsSelection();
    if (!isNumberMode() || !selectionPaste) {
        QLineEdit::mouseReleaseEvent(event);
        return;
    }
    deselect();
    pasteFiltered(QClipboard::Selection);
    event->accept();
}

// A drop inserts at the drop point: refused whole when the filter refuses it.
void TKEdit::dropEvent(QDropEvent *event)
{
    const QMimeData *data = event->mimeData();
    if (!isNumberMode() || !data || !data->hasText()) {
        QLineEdit::dropEvent(event);
        return;
    }
    const QString mapped = withSystemSeparator(data->text());
    int caret = 0;
    const bool moveWithin = event->source() == this && event->dropAction() == Qt::MoveAction;
    QString candidate = moveWithin ? textOutsideSelection(&caret) : text();
    candidate.insert(std::min<qsizetype>(cursorPositionAt(event->position().toPoint()), candidate.size()), mapped);
    if (!acceptsNumberText(candidate)) {
        event->ignore();
        QDragLeaveEvent leave;
        QLineEdit::dragLeaveEvent(&leave); // hides the drop caret
        return;
    }
    rememberPrevious();
    if (mapped == data->text()) { // keeps the source, so a move within the field stays a move
        QLineEdit::dropEvent(event);
        return;
    }
    QMimeData filtered;
    filtered.setText(mapped);
    QDropEvent copy(event->position(), event->possibleActions(), &filtered, event->buttons(), event->modifiers());
    copy.setDropAction(event->dropAction());
    QLineEdit::dropEvent(&copy);
    event->setDropAction(copy.dropAction());
    event->setAccepted(copy.isAccepted());
}

} // namespace zuna
