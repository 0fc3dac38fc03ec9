// The administrator login dialog.
#include "shell/login_dialog.h"

#include "database/connection_routines.h"
#include "foundation/context.h"
#include "foundation/ini_file.h"
#include "foundation/secret_mask.h"
#include "foundation/text_util.h"
#include "foundation/trace_log.h"
#include "ui/k_edit.h"
#include "ui/qt_text.h"
#include "ui/screen_placement.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include <charconv>

namespace zuna {

namespace {

// Collects a server and either a login name and password or the choice of Windows authentication,
// puts them in the run's state and opens the master connection from there. The OK button and the
// silent prihlaseni() both go through connectMaster() and then refusedAsTooOld(). The outcome
// travels in m_prihlaseni: connectMaster() sets it before the attempt, and the failure paths clear
// it. done() turns that flag into the dialog's result, so a new failure path has to clear it as
// well.
const QColor kFocusColor(204, 255, 255); // pale cyan
const QColor kDisabledColor(216, 216, 216);

const char *const kServerRefused =
    "Název serveru nesmí obsahovat konec řádku, tabulátor ani jiný řídicí znak. Vložený text nebyl převzat.";

// The rule is the settings file's, because B_OKClick() writes this text there as [SQL] SERVER.
bool storableServer(const QString &text)
{
    return storableSettingValue(toStd(text));
}

// Recognises the failure that connectMaster() makes itself when no connection string could be
// built. Its mark is the text of the first error, so the two places must keep using the same
// constant.
bool refusedUnsent(const DbFailure &failure)
{
    // The empty check must stand before front(), which is undefined on an empty list.
    return failure.kind == DbFailureKind::DataAccess && !failure.errors.empty() &&
           failure.errors.front().message == kRefusedConnectionText;
}

// Driver texts may quote what was typed, so the password is masked in them too.
std::string errorLine(const std::string &text, long native, const std::string &password)
{
    // The number is joined on before masking, so the mask covers the whole line: "Login failed"
    // with 18456 is masked as "Login failed/18456".
    return maskSecrets(text + "/" + std::to_string(native), password);
}

} // namespace

TFrm_SRV_PASSWORD::TFrm_SRV_PASSWORD(Context &ctx, QWidget *parent) : QDialog(parent), m_ctx(ctx)
{
    // FormCreate() fills the fields made here, and its server text can reach m_acceptedServer only
    // because the textChanged handler is connected by then.
    buildDialog();
    FormCreate();
}

TKEdit *TFrm_SRV_PASSWORD::makeEdit(const char *name)
{
    auto *edit = new TKEdit(this);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setFrame(true);
    edit->setColorOnFocus(kFocusColor);
    edit->setMinimumHeight(24);
    return edit;
}

void TFrm_SRV_PASSWORD::buildDialog()
{
    setObjectName(QStringLiteral("Frm_SRV_PASSWORD"));
    setWindowTitle(toQ("Heslo pro správce"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setFixedSize(416, 180);

    E_Server = makeEdit("E_Server");
    E_Server->setText(QStringLiteral("(local)"));
    E_Jmeno = makeEdit("E_Jmeno");
    ED_Password = makeEdit("ED_Password");
    ED_Password->setEchoMode(QLineEdit::Password);
    Ch_Autentifikace = new QCheckBox(toQ("NT autentifikace (automatické přihlášení od systému)"), this);
    Ch_Autentifikace->setObjectName(QStringLiteral("Ch_Autentifikace"));
    Ch_Autentifikace->setFocusPolicy(Qt::ClickFocus); // skipped by Tab
    B_OK = new QPushButton(toQ("&Přihlásit"), this);
    B_OK->setObjectName(QStringLiteral("B_OK"));
    B_Cancel = new QPushButton(toQ("&Zpět"), this);
    B_Cancel->setObjectName(QStringLiteral("B_Cancel"));
    for (QPushButton *button : {B_OK, B_Cancel}) {
        // Keeps Qt from making a button the dialog's default, so that eventFilter() alone decides
        // what Enter does.
        button->setAutoDefault(false);
        button->setMinimumSize(100, 28);
    }
    Panel_Database = new QWidget(this);
    Panel_Database->setObjectName(QStringLiteral("Panel_Database"));
    E_DB = makeEdit("E_DB");
    E_DB->setText(QStringLiteral("zIvuz_"));
    auto *database = new QHBoxLayout(Panel_Database);
    database->addWidget(new QLabel(toQ("Databáze"), Panel_Database));
    // The layout moves E_DB from the dialog to the panel, so hiding Panel_Database in FormCreate()
    // hides the field too.
    database->addWidget(E_DB, 1);

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(16, 12, 16, 12);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(6);
    grid->addWidget(new QLabel(QStringLiteral("Server"), this), 0, 0);
    grid->addWidget(E_Server, 0, 1);
    grid->addWidget(new QLabel(toQ("Jméno správce (sa)"), this), 1, 0);
    grid->addWidget(E_Jmeno, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Heslo"), this), 2, 0);
    grid->addWidget(ED_Password, 2, 1);
    grid->addWidget(Ch_Autentifikace, 3, 0, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10); // as in the program's other dialogs
    buttons->addStretch(1);
    buttons->addWidget(B_OK);
    buttons->addWidget(B_Cancel);
    grid->addLayout(buttons, 4, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    // Enter follows this chain too, through focusNextChild() in eventFilter(): server, name,
    // password, then B_OK, where the next Enter clicks. With Windows authentication the two
    // disabled fields are skipped.
    setTabOrder(E_Server, E_Jmeno);
    setTabOrder(E_Jmeno, ED_Password);
    setTabOrder(ED_Password, B_OK);
    setTabOrder(B_OK, B_Cancel);

    // The dialog sees every key first, as the form's key preview does.
    for (QWidget *child : findChildren<QWidget *>())
        child->installEventFilter(this);
    connect(B_OK, &QPushButton::clicked, this, &TFrm_SRV_PASSWORD::B_OKClick);
    connect(B_Cancel, &QPushButton::clicked, this, &TFrm_SRV_PASSWORD::B_CancelClick);
    connect(Ch_Autentifikace, &QCheckBox::toggled, this, &TFrm_SRV_PASSWORD::Ch_AutentifikaceClick);
    // textChanged comes first and keeps only a storable text; textEdited (typing, paste,
    // drop, undo) puts that back when the edit was not.
    connect(E_Server, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (storableServer(text))
            m_acceptedServer = text;
    });
    connect(E_Server, &QLineEdit::textEdited, this, &TFrm_SRV_PASSWORD::E_ServerEdited);
    centreOnScreen(*this);
}

// Starts as not logged in and replaces the "(local)" set by buildDialog() with whatever the
// settings give for the server.
void TFrm_SRV_PASSWORD::FormCreate()
{
    m_prihlaseni = false;
    E_Jmeno->setText(QStringLiteral("sa"));
    Panel_Database->hide();
    ED_Password->setFocus(Qt::OtherFocusReason);
    E_Server->setText(toQ(readSetting(m_ctx, "SQL", "SERVER")));
}

// Enter clicks a push button and on other children moves the focus on. Returning true consumes the
// key, so neither the child nor the dialog acts on it a second time.
bool TFrm_SRV_PASSWORD::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return QDialog::eventFilter(watched, event);
    // A check box is no QPushButton, so Enter on Ch_Autentifikace moves on and does not toggle it.
    if (auto *button = qobject_cast<QPushButton *>(watched)) {
        button->click();
        return true;
    }
    focusNextChild();
    return true;
}

// A refused text never gets into m_acceptedServer, so that member still holds the text to go back
// to: with "SRV1" accepted, an edit that adds a control character ends as "SRV1" again.
void TFrm_SRV_PASSWORD::E_ServerEdited(const QString &text)
{
    if (storableServer(text))
        return;
    // setText() emits textChanged but not textEdited, so this does not call the method again.
    E_Server->setText(m_acceptedServer);
    _log(m_ctx, "Server: vložený text obsahuje řídicí znak, nepřevzat", "0");
    showText(kServerRefused);
}

// Greys out and locks the name and password under Windows authentication and restores them when
// the box is cleared. The texts stay in the fields, and B_OKClick() still copies them to the
// state.
void TFrm_SRV_PASSWORD::Ch_AutentifikaceClick()
{
    Ch_Autentifikace->setFocus(Qt::OtherFocusReason);
    const bool windows = Ch_Autentifikace->isChecked();
    for (TKEdit *edit : {E_Jmeno, ED_Password}) {
        edit->setEnabled(!windows);
        edit->setReadOnly(windows);
        edit->setColorOnDisabled(kDisabledColor);
        edit->setColor(windows ? kDisabledColor : palette().color(QPalette::Base));
    }
}

// The state must hold the server, the kind of login, the name and the password before
// connectMaster(), which builds its string from it. After a failure or a refused server the dialog
// stays open for another try.
void TFrm_SRV_PASSWORD::B_OKClick()
{
    SetupState &st = m_ctx.state;
    const std::string server = trim(toStd(E_Server->text()));
    // Texts set by the program emit no textEdited and so pass E_ServerEdited() by; they are
    // checked here before they are written.
    if (!storableSettingValue(server))
        return showText(kServerRefused);
    st.FServer = server;
    // Written before the connection is tried, so a failed login does not take the new server back.
    _WriteIni(m_ctx, "SQL", "SERVER", server, st.settingsPath);
    st.FInstal_user = Ch_Autentifikace->isChecked() ? kWindowsAuthentication : kSqlServerLogin;
    SetJmeno(m_ctx, trim(toStd(E_Jmeno->text())));
    // Unlike the server and the name, the password is not trimmed, since a space at its end may
    // belong to it.
    SetPassword(m_ctx, toStd(ED_Password->text()));

    if (auto connected = connectMaster(); !connected) {
        reportFailedLogin(connected.error());
        return;
    }
    if (!refusedAsTooOld())
        done(mrOk);
}

std::expected<void, DbFailure> TFrm_SRV_PASSWORD::connectMaster()
{
    // Set ahead of the attempt, so each caller has to clear it when an error comes back.
    m_prihlaseni = true;
    DbConnection *master = connectionOf(m_ctx, ConnectionRole::Master);
    const std::string connectionString = GetSQLMaster(m_ctx);
    // Set even when the string is empty: reportFailedLogin() reads it back from the connection and
    // would otherwise log an earlier attempt's string.
    if (master)
        master->setConnectionString(connectionString);
    // SestavCS has logged which value; the dialog says why, once, and sends nothing.
    if (connectionString.empty())
        return std::unexpected(DbFailure{DbFailureKind::DataAccess, {DbError{kRefusedConnectionText, 0, {}}}});
    // This failure carries no errors, so refusedUnsent() is false for it and reportFailedLogin()
    // ends in its general message with number 0.
    if (!master)
        return std::unexpected(DbFailure{DbFailureKind::DataAccess, {}});
    return connectWithHooks(m_ctx, *master, ConnectionRole::Master);
}

// After a successful connect: a server older than the minimum is refused and left.
bool TFrm_SRV_PASSWORD::refusedAsTooOld()
{
    DbConnection &master = *m_ctx.state.ADC_master;
    LAdmin(m_ctx, master);
    if (!unsupportedServer(master.serverVersion(), 3))
        return false;
    showText("Server na který se chcete přihlásit není podporován IS ZUNA");
    m_ctx.state.runRecord.startFailure = StartFailure::ServerVersion; // not a refused login
    // Cancelling after this refusal must end as an abort; done() looks at this flag alone.
    m_prihlaseni = false;
    master.close();
    return true;
}

// The failed attempt's connection string (masked) and errors go to the log; the message
// follows the last error that carried a number.
void TFrm_SRV_PASSWORD::reportFailedLogin(const DbFailure &failure)
{
    DbConnection *master = m_ctx.state.ADC_master.get();
    const std::string connectionString = master ? master->connectionString() : GetSQLMaster(m_ctx);
    _log(m_ctx, "ConnectionString=" + maskSecrets(connectionString, m_ctx.state.FPassword), "0");
    m_prihlaseni = false;
    if (refusedUnsent(failure))
        return showText(kRefusedConnectionText);
    const std::string &password = m_ctx.state.FPassword;
    long number = 0;
    std::string text;
    std::string driverTexts; // every error's text, for a failure that carries no number
    for (const DbError &error : failure.errors) {
        _log(m_ctx, errorLine(error.message, error.native, password), "0");
        driverTexts += (driverTexts.empty() ? "" : "\r\n") + error.message;
        // Errors without a number are logged and collected above but do not choose the message.
        if (error.native == 0)
            continue;
        // A later numbered error replaces an earlier one: 4060 followed by 18456 ends as 18456 and
        // gives the message about a wrong name or password.
        number = error.native;
        text = error.message;
    }
    if (number == 0)
        text = driverTexts; // a timeout or a missing server says why only in its text
    if (number == 18456)
        return showText("Špatné jméno nebo heslo");
    if (number == 4060)
        return showText("Nelze otevřít databázi \"" + (master ? master->databaseName() : std::string()) + "\"");
    showText("Pokus připojit databázi byl neúspěšný\r\n" + errorLine(text, number, password));
}

void TFrm_SRV_PASSWORD::B_CancelClick()
{
    done(mrAbort);
}

// The server, name and password are those already in the state; only the kind of login is read
// from the check box, which is clear in a new dialog. done() is not called, so the caller reads
// the outcome from FPrihlaseni().
void TFrm_SRV_PASSWORD::prihlaseni()
{
    SetupState &st = m_ctx.state;
    st.FInstal_user = Ch_Autentifikace->isChecked() ? kWindowsAuthentication : kSqlServerLogin;
    if (auto connected = connectMaster(); !connected) {
        m_prihlaseni = false;
        showText(refusedUnsent(connected.error()) ? kRefusedConnectionText : "Nesprávné heslo nebo jméno");
        return;
    }
    // The result can be dropped, because a refusal clears m_prihlaseni itself.
    refusedAsTooOld();
}

// QDialog sends Escape and the title bar's close here too, through reject(). The argument is
// ignored: the result follows m_prihlaseni, and the reference password decides only which notice
// appears.
void TFrm_SRV_PASSWORD::done(int)
{
    const std::string reference = readLocalSetting(m_ctx, "ADMIN", "ReferencePassword");
    if (reference.empty())
        _log(m_ctx, "Nastavení [ADMIN] ReferencePassword chybí: kontrola hesla správce je vypnuta", "0");
    else if (ED_Password->text().compare(toQ(reference), Qt::CaseInsensitive) == 0)
        showText("Správné heslo správce", MsgDlgType::Information);
    QDialog::done(m_prihlaseni ? mrOk : mrAbort);
}

void TFrm_SRV_PASSWORD::showText(const std::string &text, MsgDlgType type)
{
    MessageRequest request;
    request.text = text;
    request.type = type;
    m_ctx.ui.showMessage(request);
}

// Worked cases: "15.00.2000" reads 15 and is accepted, "10.50.1600" reads 10 and is refused, and
// "9.00.1399" takes the fallback to 9 and is refused. A text shorter than minimumLength counts as
// supported.
bool TFrm_SRV_PASSWORD::unsupportedServer(const std::string &version, std::size_t minimumLength)
{
    if (version.size() < minimumLength)
        return false;
    int major = 0;
    const char *first = version.data();
    // Reads exactly two characters, so minimumLength must be at least 2; the caller passes 3.
    const auto parsed = std::from_chars(first, first + 2, major);
    // "9.00.1399": the first two characters are no number; the text before the dot is.
    if (parsed.ec != std::errc() || parsed.ptr != first + 2)
        major = majorVersionOf(version);
    return major < 11;
}

} // namespace zuna
