// The log viewer.
#include "shell/log_viewer.h"

#include "ui/screen_placement.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QVBoxLayout>

namespace zuna {

TFrm_log::TFrm_log(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Frm_log"));
    setWindowTitle(QStringLiteral("Log"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(854, 601);
    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("Memo1"));
    m_memo->setReadOnly(true);
    // Read-only text takes no keys by default: Ctrl+End, Ctrl+Home and the arrows move a
    // cursor through it as in an editor.
    m_memo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPointSize(9);
    m_memo->setFont(mono);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_memo);
    centreOnScreen(*this);
}

std::expected<void, QString> TFrm_log::loadFile(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return std::unexpected(
            QString::fromUtf8("Nelze otevřít soubor \"%1\". Systém nemůže nalézt uvedený soubor.").arg(path));
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(QString::fromUtf8("Nelze otevřít soubor \"%1\". %2").arg(path, file.errorString()));
    QString text = QString::fromUtf8(file.readAll());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_memo->setPlainText(text);
    showEnd();
    return {};
}

// The last lines (the last error) in view, each from its start.
void TFrm_log::showEnd()
{
    m_memo->moveCursor(QTextCursor::End);
    m_memo->moveCursor(QTextCursor::StartOfBlock);
    m_memo->ensureCursorVisible();
}

// The memo's size is known once the window is shown.
void TFrm_log::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    showEnd();
}

} // namespace zuna
