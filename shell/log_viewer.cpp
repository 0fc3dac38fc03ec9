// The log viewer.
#include "shell/log_viewer.h"

#include "ui/screen_placement.h"

#include <QFile>
#include <QPlainTextEdit>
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
    return {};
}

} // namespace zuna
