// The administrator login: server, login name and password or Windows authentication;
// opens the run's master connection and refuses servers older than the minimum.
#pragma once

#include "foundation/db_connection.h"
#include "foundation/ui_port.h"

#include <QDialog>

#include <expected>
#include <string>

class QCheckBox;
class QPushButton;
class QWidget;

namespace zuna {

struct Context;
class TKEdit;

class TFrm_SRV_PASSWORD : public QDialog {
    Q_OBJECT

  public:
    explicit TFrm_SRV_PASSWORD(Context &ctx, QWidget *parent = nullptr);

    // The login without showing the dialog (automatic modes), from the run's credentials.
    void prihlaseni();
    bool FPrihlaseni() const { return m_prihlaseni; }

    void B_OKClick();
    void B_CancelClick();
    void Ch_AutentifikaceClick();

    TKEdit *E_Server = nullptr;
    TKEdit *E_Jmeno = nullptr;
    TKEdit *ED_Password = nullptr;
    QCheckBox *Ch_Autentifikace = nullptr;
    QPushButton *B_OK = nullptr;
    QPushButton *B_Cancel = nullptr;
    QWidget *Panel_Database = nullptr;
    TKEdit *E_DB = nullptr;

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void FormCreate();
    // Closing, whichever way: the reference password notice, then ok or abort.
    void done(int result) override;
    void buildDialog();
    TKEdit *makeEdit(const char *name);
    void showText(const std::string &text, MsgDlgType type = MsgDlgType::Warning);
    // Connects the master connection with the current credentials; a connection string that
    // could not be built (a value the driver cannot carry) is refused unsent.
    std::expected<void, DbFailure> connectMaster();
    bool refusedAsTooOld();
    // The message of this attempt's failure: its own errors, never an earlier attempt's.
    void reportFailedLogin(const DbFailure &failure);
    // A server text that could not stand in the settings file is refused as it is typed or
    // pasted: the field keeps its previous text and says why.
    void E_ServerEdited(const QString &text);
    // True when the server's version text names a release older than the minimum.
    static bool unsupportedServer(const std::string &version, std::size_t minimumLength);

    Context &m_ctx;
    bool m_prihlaseni = false;
    QString m_acceptedServer; // the server field's last text that may be stored
};

} // namespace zuna
