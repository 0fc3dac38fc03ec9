// The database-name dialog: the caller fills E_databaze and reads it back on ok.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace zuna {

class TFrm_databaze : public QDialog {
    Q_OBJECT

  public:
    explicit TFrm_databaze(QWidget *parent = nullptr);

    QLabel *Label1 = nullptr;
    QLineEdit *E_databaze = nullptr;
    QPushButton *B_OK = nullptr;
    QPushButton *B_Ukoncit = nullptr;

    // Esc and the window's close button end the dialog with "cancel".
    void reject() override;
};

} // namespace zuna
