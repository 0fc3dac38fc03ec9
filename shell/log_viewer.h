// The log viewer: the run log in one memo, shown modally.
#pragma once

#include <QDialog>
#include <QString>

#include <expected>

class QPlainTextEdit;

namespace zuna {

class TFrm_log : public QDialog {
    Q_OBJECT

  public:
    explicit TFrm_log(QWidget *parent = nullptr);

    // Loads the whole file into the memo, scrolled to its end; the file error when it
    // cannot be read.
    std::expected<void, QString> loadFile(const QString &path);
    QPlainTextEdit *memo() const { return m_memo; }

  protected:
    void showEvent(QShowEvent *event) override;

  private:
    void showEnd();

    QPlainTextEdit *m_memo = nullptr;
};

} // namespace zuna
