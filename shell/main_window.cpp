// The main window: construction, start-up, navigation and the run modes.
#include "shell/main_window.h"

#include "foundation/ini_file.h"
#include "foundation/startup.h"
#include "foundation/trace_log.h"
#include "shell/login_dialog.h"
#include "shell/version_text.h"
#include "ui/elided_label.h"
#include "ui/qt_text.h"
#include "ui/screen_placement.h"
#include "ui/zuna_skin.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QKeyEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMetaMethod>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QStackedWidget>
#include <QSysInfo>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <exception>
#include <utility>

namespace zuna {

// Builds the main window, a stack of pages whose buttons mostly lead to hooks handed in with the
// setup, and handles navigation, sign-in and closing itself. The constructor fills the run's
// state, creates and connects the widgets and then lets FormCreate() reset the state, probe the
// machine and choose the first page. After that, control comes from clicks, page changes and
// window activation, which can start an automatic run. Button and option hooks pass through
// runHook(), which logs an unset one and refreshes the server labels after a set one. The setup
// must carry a connections object, while a missing clock falls back to the system clock.
TFrm_srvMain::TFrm_srvMain(MainWindowSetup setup, QWidget *parent)
    : QWidget(parent), m_hooks(std::move(setup.hooks)),
      m_ctx(m_ui, *setup.connections, setup.clock ? *setup.clock : systemClock()),
      m_quitApplication(std::move(setup.quitApplication))
{
    // Set before anything below can show a message; the driver check in FormCreate() may already
    // do so.
    m_ui.setMessageHandler(std::move(setup.messageHandler));
    SetupState &st = m_ctx.state;
    initProgramFolder(st, setup.programFolder);
    st.programFile = setup.programFile;
    st.commandLine = setup.arguments;
    logConstructorLines(m_ctx);
    initProgramFolder(st, setup.programFolder);
    st.FVerzeInstal.clear();

    _log(m_ctx, "Z TFrm_srvMain.Construktor create", "9");
    try {
        // Nothing may connect while the design is applied.
        st.FNespoustej = true;
        // The widgets must exist before attach() takes pointers to them and connectHandlers()
        // connects them.
        buildWindow();
        m_ui.attach(L_Hlaseni, Prg, PageInstal, this);
        connectHandlers();
        closeConnections();
        st.FNespoustej = false;
        FormCreate();
        setTabOrders(); // after FormCreate: laying the buttons over their bars moved them
        // The page stack signals only a change of page. If FormCreate() chose the page that was
        // already current, the currentChanged handler has not run, so its fitting and focusing are
        // done here.
        fitToCurrentPage();
        focusPageStart();
    } catch (const std::exception &error) {
        // The exception may have come before the flag was cleared above, and left set it would go
        // on blocking connections. The error is only logged, so the window object survives with
        // whatever was built.
        st.FNespoustej = false;
        _log(m_ctx, std::string("Chyba ") + error.what(), "0");
    }
    _log(m_ctx, "K TFrm_srvMain.Construktor create", "9");
    zuna::centreOnScreen(*this);
}

// FormDestroy: the lists go with the state object.
TFrm_srvMain::~TFrm_srvMain()
{
    _log(m_ctx, "Z TFrm_srvMain.FormDestroy", "9");
    _log(m_ctx, "K TFrm_srvMain.FormDestroy", "9");
}

// The order counts: labels and flags are reset before the hooks that may fill them, and the run
// mode is read before the first page is chosen. The handlers are already connected, so setting a
// widget here can run a hook.
void TFrm_srvMain::FormCreate()
{
    SetupState &st = m_ctx.state;
    _log(m_ctx, "Z TFrm_srvMain.FormCreate", "9");
    logParametry(m_ctx);
    // A returned text means that the driver check failed. The message is shown and start-up goes
    // on.
    if (m_hooks.DriverCheck) {
        if (const std::optional<std::string> error = m_hooks.DriverCheck(*this)) {
            MessageRequest request;
            request.text = "Není nainstalovaný MSOLEDB \r\nPříčina: " + *error;
            request.type = MsgDlgType::Error;
            m_ui.showMessage(request);
        }
    }

    for (QLabel *label : {L_NazevSQL, L_verze, L_NazevDatabaze, L_level})
        label->clear();
    st.FObnovainstal = false;
    st.FSeznamZrusindex.clear();
    // Also brings TichyRezim to false, as the setter calls the click handler.
    setRG_HlaseniItemIndex(0);
    st.FHlasitChyby = true;

    SetProgressBar(PBMSInstall, LMSInstall, BMSInstall);
    SetProgressBar(PBSQLInstall, LSQLInstall, B_SQLExpress);
    runHook(m_hooks.Je64Bit, "Je64Bit", "9");

    st.FSeznamDBZuna.clear();
    st.FSeznamSluzeb.clear();
    st.FJeVyber = false;
    E_CestaSluzba->clear();
    runHook(m_hooks.MSIVer, "MSIVer", "9");
    // Reset after the hooks above, so an error that one of them recorded does not count against
    // the run.
    st.FBylaChyba = false;
    st.FBylaChybaText.clear();

    // The value that stays when the hook below is unset or leaves it alone.
    st.FWin8 = false;
    runHook(m_hooks.windowsVersion, "vqGetWindowsVersion", "9");
    runHook(m_hooks.platformParts, "platformParts", "9");

    L_serverSluzby->clear();
    if (m_hooks.computerName)
        m_hooks.computerName(*this);
    else
        L_NazevPocitace->setText(QSysInfo::machineHostName());
    runHook(m_hooks.PowerShell, "PowerShell", "9");
    L_Databaze->clear();
    L_Hlaseni->clear();

    enterProgramFolder(m_ctx);
    loadVerze(m_ctx);
    const std::string version = getRverze();
    L_RVerze->setText(toQ("Verze reinstalace " + version));
    L_RVerze->setVisible(!version.empty());

    createKorvenFolders(m_ctx);
    enterProgramFolder(m_ctx);
    L_Log->setText(toQ(st.FTemp));
    L_logx->setText(toQ(st.FTemp));
    Memo_HelpSQL2008->setPlainText(
        toQ("Před instalací MSSQL 2017 musí být na počítači:\n\n1. Windows Installer 4.5\n"
            "2. .NET Framework 3.51 SP1\n3. PowerShell 1.0\n\nInstalační balíčky jsou ve složce:\n" +
            st.FTemp));

    PripojLog(m_ctx);
    logRunHeading(m_ctx);

    closeConnections();
    // FormActivate() starts the automatic run only while this is false.
    st.FJeSpusteno = false;

    readRunMode(m_ctx);
    // When this changes the box, toggled fires and the optionChanged hook runs during start-up.
    Ch_backup->setChecked(st.FBackupINI);

    // Depends on readRunMode() above, which has to settle these flags first.
    if (st.FZunaStart || st.FSluzbaStart) {
        showPage(QStringLiteral("Tab_UvodzZuna"));
        runHook(m_hooks.CreateTab_UvodzZuna, "CreateTab_UvodzZuna");
    } else {
        showPage(QStringLiteral("Tab_Uvod"));
    }

    runHook(m_hooks.netframework351SP1, "netframework351SP1", "9");
    dx_seznam->setFrameShape(QFrame::NoFrame);
    // isHidden() tells whether the button itself was hidden. isVisible() would be false for it
    // here in any case, because the window is not shown yet.
    Panel_OS->setVisible(!B_SQLExpress->isHidden());
    _log(m_ctx, "K TFrm_srvMain.FormCreate", "9");
}

// Connections that were not created are skipped. The server labels are left alone, so they outlast
// the closing.
void TFrm_srvMain::closeConnections()
{
    SetupState &st = m_ctx.state;
    for (DbConnection *connection : {st.ADC_master.get(), st.ADC_INSTAL.get(), st.ADC_data.get()}) {
        if (connection)
            connection->close();
    }
}

void TFrm_srvMain::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The event comes both when the window gains and when it loses activation; only the gain
    // counts. This happens at each return to the window, so FormActivate() must bear repeated
    // calls.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

// The automatic reinstall starts once, after the window is shown.
void TFrm_srvMain::FormActivate()
{
    SetupState &st = m_ctx.state;
    _log(m_ctx, "Z TFrm_srvMain.FormActivate", "9");
    if ((st.FAutoStart || st.FSluzbaStart) && !st.FJeSpusteno) {
        // Queued, so the run begins only after the activation event has been dealt with, not
        // inside it.
        QMetaObject::invokeMethod(
            this, [this] { Start(); }, Qt::QueuedConnection);
        // Set at once and not in Start(): another activation, for instance after a message box
        // closes, would otherwise queue a second run.
        st.FJeSpusteno = true;
    }
    _log(m_ctx, "K TFrm_srvMain.FormActivate", "9");
}

// A Start hook replaces the whole sequence. Without one, the handlers of B_Instal and B_Uprava run
// in turn, as if both buttons had been clicked.
void TFrm_srvMain::Start()
{
    if (m_hooks.Start) {
        runHook(m_hooks.Start, "Start");
        return;
    }
    _log(m_ctx, "Z TFrm_srvMain.Start", "9");
    runHook(m_hooks.B_InstalClick, "B_InstalClick");
    runHook(m_hooks.B_UpravaClick, "B_UpravaClick");
    _log(m_ctx, "K TFrm_srvMain.Start", "9");
}

void TFrm_srvMain::closeEvent(QCloseEvent *event)
{
    _log(m_ctx, "Z TFrm_srvMain.FormClose", "9");
    PripojLog(m_ctx);
    event->accept();
    _log(m_ctx, "K TFrm_srvMain.FormClose", "9"); // starts the next run log, merged at the next start
}

// Enter presses the focused button as Space does: a key that the button left unhandled
// comes up to the window.
void TFrm_srvMain::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // QAbstractButton also covers check boxes and radio buttons, so Enter toggles or selects
    // those.
    auto *focused = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
    // A held key must not press again and again, and combinations such as Ctrl+Enter stay with the
    // base class. The keypad modifier is let through because the keypad's Enter carries it.
    if (!enter || !focused || !isAncestorOf(focused) || event->isAutoRepeat() ||
        event->modifiers() & ~Qt::KeypadModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    // On a disabled button the key is still accepted and simply does nothing.
    if (focused->isEnabled())
        focused->click();
    event->accept();
}

// The window system puts its frame around the window when it is shown: the title bar stays
// inside the available area.
void TFrm_srvMain::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Put off to the next turn of the event loop, because the frame's size may not be known inside
    // the show event.
    QTimer::singleShot(0, this, [this] { keepInsideAvailableArea(*this); });
}

void TFrm_srvMain::B_KonecClick()
{
    _log(m_ctx, "Z TFrm_srvMain.B_KonecClick", "9");
    close();
    _log(m_ctx, "K TFrm_srvMain.B_KonecClick", "9");
}

void TFrm_srvMain::Button5Click()
{
    _log(m_ctx, "Z TFrm_srvMain.Button5Click", "9");
    close();
    _log(m_ctx, "K TFrm_srvMain.Button5Click", "9");
}

// Ends the program at once: the close handler does not run, the run log stays for the
// next start's merge.
void TFrm_srvMain::cxButton2Click()
{
    _log(m_ctx, "Z TFrm_srvMain.cxButton2Click", "9");
    // The setup's routine takes precedence. Either way this is only a request when it goes through
    // exit(), which returns here and lets the event loop end later.
    if (m_quitApplication)
        m_quitApplication();
    else
        QCoreApplication::exit(0);
    _log(m_ctx, "K TFrm_srvMain.cxButton2Click", "9");
}

void TFrm_srvMain::B_zpetClick()
{
    _log(m_ctx, "Z TFrm_srvMain.B_zpetClick", "9");
    showPage(QStringLiteral("Tab_Vyber"));
    _log(m_ctx, "K TFrm_srvMain.B_zpetClick", "9");
}

// Called by the currentChanged handler whenever the start page becomes the current one.
void TFrm_srvMain::Tab_UvodEnter()
{
    _log(m_ctx, "Z TFrm_srvMain.Tab_UvodEnter", "9");
    runHook(m_hooks.Tab_UvodEnter, "ZruseniMrize", "9");
    _log(m_ctx, "K TFrm_srvMain.Tab_UvodEnter", "9");
}

// Does from the users page what B_reinstalace does on the step page, after showing that page. The
// button is disabled once the hook returns, even if no hook was set.
void TFrm_srvMain::Act_PokracovatExecute()
{
    _log(m_ctx, "Z TFrm_srvMain.Act_PokracovatExecute", "9");
    showPage(QStringLiteral("Tab_Krok1"));
    runHook(m_hooks.B_reinstalaceClick, "B_reinstalaceClick");
    B_reinstalace->setEnabled(false);
    _log(m_ctx, "K TFrm_srvMain.Act_PokracovatExecute", "9");
}

void TFrm_srvMain::Act_ZpetStartzZunaExecute()
{
    _log(m_ctx, "Z TFrm_srvMain.Act_ZpetStartzZunaExecute", "9");
    showPage(QStringLiteral("Tab_UvodzZuna"));
    _log(m_ctx, "K TFrm_srvMain.Act_ZpetStartzZunaExecute", "9");
}

void TFrm_srvMain::RG_HlaseniClick()
{
    _log(m_ctx, "Z TFrm_srvMain.RG_HlaseniClick", "9");
    // Item 1 turns the quiet mode on; item 0, or no checked item (id -1), turns it off.
    m_ctx.state.TichyRezim = RG_HlaseniItemIndex() == 1;
    _log(m_ctx, "K TFrm_srvMain.RG_HlaseniClick", "9");
}

int TFrm_srvMain::RG_HlaseniItemIndex() const
{
    return m_hlaseniChoice->checkedId();
}

void TFrm_srvMain::setRG_HlaseniItemIndex(int index)
{
    // An index without a button leaves the present choice as it is.
    if (QAbstractButton *item = m_hlaseniChoice->button(index))
        item->setChecked(true);
    // setChecked() does not emit idClicked, so the handler is called by hand to keep TichyRezim in
    // step with the buttons.
    RG_HlaseniClick();
}

void TFrm_srvMain::LL_LogClick()
{
    _log(m_ctx, "Z TFrm_srvMain.LL_LogClick", "9");
    m_ui.showLogViewer(runLogPath(m_ctx.state));
    _log(m_ctx, "K TFrm_srvMain.LL_LogClick", "9");
}

void TFrm_srvMain::DisableAllButtons()
{
    for (QPushButton *button : m_startPageButtons)
        button->setEnabled(false);
}

void TFrm_srvMain::EnableAllButtons()
{
    // Buttons named in setUnavailable() stay disabled here, so releasing the page after a run does
    // not bring them back.
    for (QPushButton *button : m_startPageButtons)
        button->setEnabled(std::find(m_unavailable.begin(), m_unavailable.end(), button) == m_unavailable.end());
}

// Remembers the buttons in m_unavailable for EnableAllButtons() and gives the reason both as their
// tooltip and in the label. With an empty list the label is hidden.
void TFrm_srvMain::setUnavailable(const std::vector<QPushButton *> &buttons, const QString &reason)
{
    for (QPushButton *button : buttons) {
        button->setEnabled(false);
        button->setToolTip(reason);
        m_unavailable.push_back(button);
    }
    L_JenWindows->setText(reason);
    L_JenWindows->setVisible(!buttons.empty());
}

// A true result does not prove a connection: the automatic modes return true after a failed login
// as well. Callers that need the server must look at ADC_master, as the labels do here.
bool TFrm_srvMain::prihlaseni()
{
    _log(m_ctx, "Z TFrm_srvMain.prihlaseni", "9");
    const bool signedIn = signIn();
    if (m_ctx.state.ADC_master && m_ctx.state.ADC_master->connected())
        showState();
    else
        clearServerLabels(); // a refused login leaves no server behind
    _log(m_ctx, "K TFrm_srvMain.prihlaseni", "9");
    return signedIn;
}

// Tries in order: an open connection, the one silent attempt after a server installation, the
// silent login of the automatic modes, and last the dialog.
bool TFrm_srvMain::signIn()
{
    SetupState &st = m_ctx.state;
    if (st.ADC_master && st.ADC_master->connected())
        return true;
    TFrm_SRV_PASSWORD dialog(m_ctx, this);
    // After a server installation: the new instance once, silently; the dialog if that fails.
    if (std::exchange(st.signInOnce, false)) {
        // The request was cleared as it was read, so a failed attempt here is not repeated at the
        // next sign-in.
        dialog.prihlaseni();
        if (dialog.FPrihlaseni())
            return true;
    }
    if (st.FAutoStart || st.FZunaStart || st.FSluzbaStart) {
        dialog.prihlaseni(); // a failure has shown its message; the caller sees no connection
        // From now on the run counts as automatic, also when the login failed: FormActivate() will
        // start it at the next activation if FJeSpusteno is still false.
        if (st.FZunaStart)
            st.FAutoStart = true;
        return true;
    }
    // The dialog's done() ends with either mrOk or mrAbort, so anything but mrAbort is a login.
    return dialog.exec() != mrAbort;
}

std::string TFrm_srvMain::getRverze() const
{
    return versionText(m_ctx.state, toStd(Lx_NovaVerze->text()), readSetting(m_ctx, "SQL", "DATABAZEINSTAL"));
}

void TFrm_srvMain::showPage(const QString &pageName)
{
    m_ui.showPage(toStd(pageName));
}

QString TFrm_srvMain::currentPageName() const
{
    const QWidget *page = PageInstal->currentWidget();
    return page ? page->objectName() : QString();
}

// The button borrows the action's text and, when clicked, triggers whichever action is set at that
// moment. A null action empties the text and makes the click do nothing.
void TFrm_srvMain::setUzivPokracovatAction(QAction *action)
{
    m_uzivPokracovatAction = action;
    B_UzivPokracovat->setText(action ? action->text() : QString());
}

// Stacks three widgets in one place: the bar at the bottom, the label on it and the button on top.
// Hiding the button uncovers the progress display without moving the layout.
void TFrm_srvMain::SetProgressBar(QProgressBar *bar, QLabel *label, QPushButton *button)
{
    label->setParent(bar);
    label->setAutoFillBackground(false);
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setAlignment(Qt::AlignCenter);
    label->setGeometry(bar->rect());
    // setParent() hides a widget, so the label, and the button further down, must be shown again.
    label->show();
    button->setParent(bar);
    // The bar holds the slot's place in the layout: as wide and high as the button needs.
    bar->setMinimumSize(bar->minimumSize().expandedTo(button->sizeHint()));
    button->setGeometry(bar->rect());
    button->show();
    button->raise();
    // No layout manages the label and the button inside the bar, so eventFilter() has to resize
    // them along with it.
    bar->installEventFilter(this);
}

// The slots of the start page keep their label and button over the whole bar.
bool TFrm_srvMain::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize) {
        if (auto *bar = qobject_cast<QProgressBar *>(watched)) {
            // Direct children only: anything nested inside them keeps its own geometry.
            for (QWidget *child : bar->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
                child->setGeometry(bar->rect());
        }
    }
    // The event is not consumed, so the bar still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

QListWidgetItem *TFrm_srvMain::addDatabaseItem(QListWidget *list, const QString &name)
{
    // Passing the list as parent adds the item and gives the list ownership, so the caller must
    // not add it again.
    auto *item = new QListWidgetItem(databaseIcon(), name, list);
    item->setSizeHint(QSize(0, 24));
    return item;
}

void TFrm_srvMain::clearServerLabels()
{
    for (QLabel *label : {L_NazevSQL, L_Nazevsqlx, L_verze, L_verzex})
        label->clear();
}

// The server shows once a login succeeded; later closings of the connection keep it shown.
void TFrm_srvMain::showState()
{
    const SetupState &st = m_ctx.state;
    if (!st.ADC_master || !st.ADC_master->connected())
        return;
    for (QLabel *name : {L_NazevSQL, L_Nazevsqlx})
        name->setText(toQ(st.serverDataSource));
    for (QLabel *version : {L_verze, L_verzex})
        version->setText(toQ(st.serverVersionText));
    const bool levelKnown = st.FVerze != 8;
    L_level->setVisible(levelKnown);
    Lc_Level->setVisible(levelKnown);
}

// An unset hook leaves one log line at missingPriority and nothing else; the start-up probes pass
// "9" for it. An exception from a hook goes on to the caller: during construction the constructor
// catches and logs it.
void TFrm_srvMain::runHook(const WindowHandler &hook, const char *name, const char *missingPriority)
{
    if (!hook) {
        _log(m_ctx, std::string("TFrm_srvMain.") + name + ": tato funkce zatím není k dispozici", missingPriority);
        return;
    }
    hook(*this);
    // The hook may have logged in, so the server labels are brought up to date. Without an open
    // connection this changes nothing.
    showState();
}

// Keeps a pointer to the member and not a copy of the hook, so the click and unhandledButtons()
// both look at the current entry in m_hooks. The name is kept as a bare pointer too, so it must
// outlive the button, as a string literal does.
void TFrm_srvMain::connectHook(QPushButton *button, WindowHandler MainWindowHooks::*hook, const char *name)
{
    m_hookedButtons.emplace_back(button, hook);
    connect(button, &QPushButton::clicked, this, [this, hook, name] { runHook(m_hooks.*hook, name); });
}

namespace {

// Whether anything is connected to a signal of another object: QObject answers that only to
// the object itself, so the question goes through a member pointer named in a subclass.
struct SignalReceivers : QObject {
    static bool connected(const QObject *object, const QMetaMethod &signal)
    {
        // The pointer has the type of a QObject member, so it can be applied to an object that is
        // no SignalReceivers, and no cast is needed.
        return (object->*(&SignalReceivers::isSignalConnected))(signal);
    }
};

} // namespace

// Collects the object names of buttons whose click would lead nowhere. A hooked button is judged
// by its hook, a grouped one by its group, and the rest by whether clicked or toggled has a
// receiver.
QStringList TFrm_srvMain::unhandledButtons() const
{
    static const QMetaMethod clicked = QMetaMethod::fromSignal(&QAbstractButton::clicked);
    static const QMetaMethod toggled = QMetaMethod::fromSignal(&QAbstractButton::toggled);
    QStringList names;
    for (QAbstractButton *button : findChildren<QAbstractButton *>()) {
        // Such a button lets mouse clicks pass through, so it needs no handler.
        if (button->testAttribute(Qt::WA_TransparentForMouseEvents))
            continue;
        const auto hooked = std::find_if(m_hookedButtons.begin(), m_hookedButtons.end(),
                                         [button](const auto &entry) { return entry.first == button; });
        bool handled = false;
        // Must come before the signal test: connectHook() connects clicked even for an unset hook,
        // so that test would count the button as handled.
        if (hooked != m_hookedButtons.end())
            handled = static_cast<bool>(m_hooks.*(hooked->second));
        else if (button->group())
            handled = button->group() == m_hlaseniChoice;
        else
            handled = SignalReceivers::connected(button, clicked) || SignalReceivers::connected(button, toggled);
        if (!handled)
            names << button->objectName();
    }
    return names;
}

void TFrm_srvMain::setTabOrders()
{
    QList<QWidget *> chain = {B_ZmenaLevel, Ch_backup, E_CestaSluzba, B_CestaSluzba, Ch_InstalSluzba,
                              // Tab_Uvod
                              B_Instal, B_IstalaceKlienta, B_SQLExpress, BMSInstall, B_ZalozNoveDemo, B_ZalozDemo,
                              Button1, Button5,
                              // Tab_Vyber
                              dxListBox, B_Uprava, B_JenTabulky, B_InstalSluzby, B_Konec,
                              // Tab_Uzivatele
                              DBG_WHO2, BitBtn2, BitBtn1, Button3, B_UzivPokracovat, Button2,
                              // Tab_Krok1
                              dx_seznam};
    // The radio buttons are reached through their group and take their place between dx_seznam and
    // B_reinstalace.
    for (QAbstractButton *choice : m_hlaseniChoice->buttons())
        chain << choice;
    chain << QList<QWidget *>{B_reinstalace, B_zpet,
                              // Tab_UvodzZuna
                              cxButton1, B_SeznamUzivatelu, cxButton4, cxButton2,
                              // Tab_HelpSQL2008, Tab_Progress
                              Memo_HelpSQL2008, Button4, LB_SeznamSouboru};
    // Links neighbours pairwise: for A, B, C it sets A to B and then B to C. The order of the list
    // is therefore the order of Tab.
    for (qsizetype i = 1; i < chain.size(); ++i)
        setTabOrder(chain[i - 1], chain[i]);
}

// The pages share one place: only the page shown counts for its size, so a page with a
// wide row of buttons does not make the others scroll.
void TFrm_srvMain::fitToCurrentPage()
{
    for (int i = 0; i < PageInstal->count(); ++i) {
        QWidget *page = PageInstal->widget(i);
        const QSizePolicy::Policy policy = page == PageInstal->currentWidget() ? QSizePolicy::Preferred
                                                                                : QSizePolicy::Ignored;
        // With the policy Ignored a page's size hint no longer counts in the stack's own hint.
        page->setSizePolicy(policy, policy);
    }
    // Makes the surrounding layout ask for the new size hint; a changed page alone would not be
    // sure to do that.
    PageInstal->updateGeometry();
}

// The first control of each page; the start page's main action first of all.
void TFrm_srvMain::focusPageStart()
{
    QWidget *const page = PageInstal->currentWidget();
    const std::pair<QWidget *, QWidget *> starts[] = {
        {Tab_Uvod, B_Instal},     {Tab_Vyber, dxListBox},  {Tab_Uzivatele, DBG_WHO2},
        {Tab_Krok1, dx_seznam},   {Tab_UvodzZuna, cxButton1}, {Tab_HelpSQL2008, Button4},
        {Tab_Progress, LB_SeznamSouboru},
    };
    // If the page's first control is disabled, the focus stays where it was.
    for (const auto &[owner, first] : starts) {
        if (owner == page && first->isEnabled())
            first->setFocus(Qt::OtherFocusReason);
    }
}

void TFrm_srvMain::connectHandlers()
{
    connectHook(B_Instal, &MainWindowHooks::B_InstalClick, "B_InstalClick");
    connectHook(B_IstalaceKlienta, &MainWindowHooks::B_IstalaceKlientaClick, "B_IstalaceKlientaClick");
    connectHook(B_SQLExpress, &MainWindowHooks::B_SQLExpressClick, "B_SQLExpressClick");
    connectHook(BMSInstall, &MainWindowHooks::BMSInstallClick, "BMSInstallClick");
    connectHook(B_ZalozNoveDemo, &MainWindowHooks::B_ZalozNoveDemoClick, "B_ZalozNoveDemoClick");
    connectHook(B_ZalozDemo, &MainWindowHooks::B_ZalozDemoClick, "B_ZalozDemoClick");
    connectHook(Button1, &MainWindowHooks::Button1Click, "Button1Click");
    connectHook(B_Uprava, &MainWindowHooks::B_UpravaClick, "B_UpravaClick");
    // Shares the hook of B_Uprava, so a change to that hook affects both pages.
    connectHook(cxButton1, &MainWindowHooks::B_UpravaClick, "B_UpravaClick");
    connectHook(B_reinstalace, &MainWindowHooks::B_reinstalaceClick, "B_reinstalaceClick");
    connectHook(B_JenTabulky, &MainWindowHooks::B_JenTabulkyClick, "B_JenTabulkyClick");
    connectHook(B_InstalSluzby, &MainWindowHooks::B_InstalSluzbyClick, "B_InstalSluzbyClick");
    connectHook(B_ZmenaLevel, &MainWindowHooks::B_ZmenaLevelClick, "B_ZmenaLevelClick");
    connectHook(B_SeznamUzivatelu, &MainWindowHooks::B_SeznamUzivateluClick, "B_SeznamUzivateluClick");
    connectHook(cxButton4, &MainWindowHooks::cxButton4Click, "cxButton4Click");
    connectHook(BitBtn2, &MainWindowHooks::B_ObnovitClick, "B_ObnovitClick");
    connectHook(BitBtn1, &MainWindowHooks::BitBtn1Click, "BitBtn1Click");
    connectHook(Button3, &MainWindowHooks::Button3Click, "Button3Click");
    connectHook(Button4, &MainWindowHooks::Button4Click, "Button4Click");

    connect(Button5, &QPushButton::clicked, this, &TFrm_srvMain::Button5Click);
    connect(B_Konec, &QPushButton::clicked, this, &TFrm_srvMain::B_KonecClick);
    connect(Button2, &QPushButton::clicked, this, &TFrm_srvMain::B_KonecClick);
    connect(cxButton2, &QPushButton::clicked, this, &TFrm_srvMain::cxButton2Click);
    connect(B_zpet, &QPushButton::clicked, this, &TFrm_srvMain::B_zpetClick);
    connect(LL_Log, &QLabel::linkActivated, this, &TFrm_srvMain::LL_LogClick);
    connect(Act_Pokracovat, &QAction::triggered, this, &TFrm_srvMain::Act_PokracovatExecute);
    connect(Act_ZpetStartzZuna, &QAction::triggered, this, &TFrm_srvMain::Act_ZpetStartzZunaExecute);
    connect(B_UzivPokracovat, &QPushButton::clicked, this, [this] {
        if (m_uzivPokracovatAction)
            m_uzivPokracovatAction->trigger();
    });
    connect(m_hlaseniChoice, &QButtonGroup::idClicked, this, &TFrm_srvMain::RG_HlaseniClick);
    // Fitting and focusing come first, so the start page's hook finds the page already laid out
    // and focused.
    connect(PageInstal, &QStackedWidget::currentChanged, this, [this] {
        fitToCurrentPage();
        focusPageStart();
        if (PageInstal->currentWidget() == Tab_Uvod)
            Tab_UvodEnter();
    });
    connect(E_CestaSluzba, &QLineEdit::textChanged, E_CestaSluzba, &QLineEdit::setToolTip);
    // Selection changes also come from the keyboard and from the program, whereas dx_seznam below
    // reports mouse clicks only. Both run the same hook.
    connect(dxListBox, &QListWidget::itemSelectionChanged, this,
            [this] { runHook(m_hooks.dxListBoxClick, "dxListBoxClick", "9"); });
    connect(dx_seznam, &QListWidget::itemClicked, this, [this] { runHook(m_hooks.dxListBoxClick, "dxListBoxClick", "9"); });
    connect(Ch_backup, &QCheckBox::toggled, this, [this] { runHook(m_hooks.optionChanged, "optionChanged", "9"); });
    connect(Ch_InstalSluzba, &QCheckBox::toggled, this, [this] { runHook(m_hooks.optionChanged, "optionChanged", "9"); });
    connect(E_CestaSluzba, &QLineEdit::textChanged, this, [this] { runHook(m_hooks.optionChanged, "optionChanged", "9"); });
    connect(B_CestaSluzba, &QToolButton::clicked, this, &TFrm_srvMain::chooseServiceFolder);
}

void TFrm_srvMain::chooseServiceFolder()
{
    const QString folder = QFileDialog::getExistingDirectory(this, toQ("Složka služby"), E_CestaSluzba->text());
    // A cancelled dialog returns an empty path, and the present folder is kept.
    if (folder.isEmpty())
        return;
    // The path gets the platform's separators and one at its end: on Windows "C:/Sluzby/Zuna"
    // becomes "C:\Sluzby\Zuna\". Setting the text also updates the tooltip and runs the
    // optionChanged hook.
    E_CestaSluzba->setText(QDir::toNativeSeparators(folder) + QDir::separator());
}

} // namespace zuna
