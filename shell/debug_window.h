// The debug window: takes the lines that cannot reach the log file.
#pragma once

#include <QWidget>

class QPlainTextEdit;

namespace zuna {

class Tfrm_pis : public QWidget {
    Q_OBJECT

  public:
    explicit Tfrm_pis(QWidget *parent = nullptr);

    // Makes the window visible at the bottom-left corner and appends a line.
    void appendLine(const QString &text);
    QPlainTextEdit *memo() const { return m_memo; }

  private:
    void placeBottomLeft();

    QPlainTextEdit *m_memo = nullptr;
};

} // namespace zuna
