// The main window: owns the run's context, shows its state and leads the user from the
// start page through the login and the database list to the reinstall.
#pragma once

#include "foundation/clock.h"
#include "foundation/context.h"
#include "shell/main_window_hooks.h"
#include "shell/qt_ui_port.h"
#include "ui/elided_label.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <string>
#include <utility>
#include <vector>

class QAbstractButton;
class QAction;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QStackedWidget;
class QTableWidget;
class QToolButton;

namespace zuna {

class SkinPanel;

// What the window is made from: the program's folder and command line, the way to make
// connections and the handlers of the other parts.
struct MainWindowSetup {
    DbConnectionFactory *connections = nullptr; // required; outlives the window
    std::string programFolder;
    std::string programFile;
    std::vector<std::string> arguments; // after the program name
    MainWindowHooks hooks;
    const Clock *clock = nullptr; // the system clock when null
    // Ends the program at once ("Zrušit reinstalaci"); QCoreApplication::exit when null.
    std::function<void()> quitApplication;
    // Answers the messages instead of showing them, from the first one on (tests).
    QtUiPort::MessageHandler messageHandler;
};

class TFrm_srvMain : public QWidget {
    Q_OBJECT

  public:
    explicit TFrm_srvMain(MainWindowSetup setup, QWidget *parent = nullptr);
    ~TFrm_srvMain() override;

    Context &context() { return m_ctx; }
    SetupState &state() { return m_ctx.state; }
    QtUiPort &uiPort() { return m_ui; }
    MainWindowHooks &hooks() { return m_hooks; }

    // Handlers of the window.
    void FormCreate();
    void FormActivate();
    void Start();
    void B_KonecClick();
    void Button5Click();
    void cxButton2Click();
    void B_zpetClick();
    void Tab_UvodEnter();
    void Act_PokracovatExecute();
    void Act_ZpetStartzZunaExecute();
    void RG_HlaseniClick();
    void LL_LogClick();
    void DisableAllButtons();
    void EnableAllButtons();
    // Buttons whose part does not apply on this platform: shown disabled with the reason
    // beside them (L_JenWindows) and in their tooltip; EnableAllButtons leaves them so.
    void setUnavailable(const std::vector<QPushButton *> &buttons, const QString &reason);

    // Makes sure the master connection is open: the login dialog, or its silent login in
    // the automatic modes. False when the user gave up.
    bool prihlaseni();
    std::string getRverze() const;

    // Shows a page of PageInstal by its name.
    void showPage(const QString &pageName);
    QString currentPageName() const;
    // The choice "Při chybách a nekonzistencích"; setting it runs RG_HlaseniClick.
    int RG_HlaseniItemIndex() const;
    void setRG_HlaseniItemIndex(int index);
    // Puts Act_Pokracovat or Act_ZpetStartzZuna on B_UzivPokracovat.
    void setUzivPokracovatAction(QAction *action);
    // Lays the label and the button over the progress bar of a start-page slot.
    void SetProgressBar(QProgressBar *bar, QLabel *label, QPushButton *button);
    // Adds a database to dxListBox or dx_seznam, with the list's image.
    QListWidgetItem *addDatabaseItem(QListWidget *list, const QString &name);
    // Shows the server and the connection state that the core keeps in the state object.
    void showState();
    // Names of the buttons (hidden ones too) that nothing handles: a click of the button's
    // hook with no handler behind it, or no click, toggle or group handler at all.
    // Read-only check boxes are left out.
    QStringList unhandledButtons() const;

    // Components, named as the window's design names them.
    SkinPanel *Panel_OS = nullptr;
    QLabel *L_NazevPocitace = nullptr;
    QLabel *L_64 = nullptr;
    QLabel *L_OS = nullptr;
    QLabel *L_WinOS = nullptr;
    QLabel *L_MSI = nullptr;
    QLabel *L_PowerShell = nullptr;
    QLabel *L_Framework = nullptr;
    QLabel *L_Framework1 = nullptr;
    SkinPanel *Panel_Info = nullptr;
    QLabel *L_NazevSQL = nullptr;
    QLabel *L_verze = nullptr;
    QLabel *L_NazevDatabaze = nullptr;
    QLabel *Lc_Level = nullptr;
    QLabel *L_level = nullptr;
    QPushButton *B_ZmenaLevel = nullptr;
    ElidedLabel *L_Log = nullptr;
    QCheckBox *Ch_backup = nullptr;
    QGroupBox *Group_Sluzba = nullptr;
    QLabel *L_serverSluzby = nullptr;
    QLineEdit *E_CestaSluzba = nullptr;
    QToolButton *B_CestaSluzba = nullptr;
    QCheckBox *Ch_InstalSluzba = nullptr;
    QCheckBox *ch_JeInstalSluzba = nullptr;

    QStackedWidget *PageInstal = nullptr;
    QWidget *Tab_Uvod = nullptr;
    QLabel *Label_VERZE = nullptr;
    QLabel *L_RVerze = nullptr;
    QPushButton *B_Instal = nullptr;
    QPushButton *B_IstalaceKlienta = nullptr;
    QProgressBar *PBSQLInstall = nullptr;
    QLabel *LSQLInstall = nullptr;
    QPushButton *B_SQLExpress = nullptr;
    QProgressBar *PBMSInstall = nullptr;
    QLabel *LMSInstall = nullptr;
    QPushButton *BMSInstall = nullptr;
    QPushButton *B_ZalozNoveDemo = nullptr;
    QPushButton *B_ZalozDemo = nullptr;
    QLabel *L_JenWindows = nullptr;
    QPushButton *Button5 = nullptr;
    QPushButton *Button1 = nullptr;

    QWidget *Tab_Vyber = nullptr;
    QListWidget *dxListBox = nullptr;
    QPushButton *B_Uprava = nullptr;
    QPushButton *B_JenTabulky = nullptr;
    QPushButton *B_InstalSluzby = nullptr;
    QPushButton *B_Konec = nullptr;

    QWidget *Tab_Uzivatele = nullptr;
    QLabel *Label1 = nullptr;
    QTableWidget *DBG_WHO2 = nullptr;
    QPushButton *BitBtn2 = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *Button3 = nullptr;
    QPushButton *B_UzivPokracovat = nullptr;
    QPushButton *Button2 = nullptr;
    QAction *Act_Pokracovat = nullptr;
    QAction *Act_ZpetStartzZuna = nullptr;

    QWidget *Tab_Krok1 = nullptr;
    QLabel *L_Nazevsqlx = nullptr;
    QLabel *L_verzex = nullptr;
    ElidedLabel *L_logx = nullptr;
    QListWidget *dx_seznam = nullptr;
    QLabel *L_Databaze = nullptr;
    QLabel *L_Hlaseni = nullptr;
    QProgressBar *Prg = nullptr;
    QGroupBox *RG_Hlaseni = nullptr;
    QPushButton *B_reinstalace = nullptr;
    QLabel *LL_Log = nullptr;
    QPushButton *B_zpet = nullptr;

    QWidget *Tab_UvodzZuna = nullptr;
    QLabel *lx_Databaze = nullptr;
    QLabel *lx_Aktualniverze = nullptr;
    QLabel *Lx_AktualniVerzedatum = nullptr;
    QLabel *Lx_NovaVerze = nullptr;
    QLabel *lx_NovaVerzeDatum = nullptr;
    QLabel *Lx_NazevFirmy = nullptr;
    QPushButton *cxButton1 = nullptr;
    QPushButton *cxButton2 = nullptr;
    QPushButton *B_SeznamUzivatelu = nullptr;
    QPushButton *cxButton4 = nullptr;

    QWidget *Tab_HelpSQL2008 = nullptr;
    QPlainTextEdit *Memo_HelpSQL2008 = nullptr;
    QPushButton *Button4 = nullptr;

    QWidget *Tab_Progress = nullptr;
    QLabel *L_StavInstalace = nullptr;
    QLabel *L_Popis = nullptr;
    QListWidget *LB_SeznamSouboru = nullptr;
    QProgressBar *PB_Progress = nullptr;

  protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void buildWindow();
    QWidget *buildLeftPanel();
    QWidget *buildPanelOs();
    QWidget *buildPanelInfo();
    QWidget *buildTabUvod();
    QWidget *buildTabVyber();
    QWidget *buildTabUzivatele();
    QWidget *buildTabKrok1();
    QWidget *buildTabUvodzZuna();
    QWidget *buildTabHelpSql2008();
    QWidget *buildTabProgress();
    void connectHandlers();
    void connectHook(QPushButton *button, WindowHandler MainWindowHooks::*hook, const char *name);
    // A missing handler says so in the log: at priority "0" (always written) for actions,
    // "9" for the start-up probes and the frequent list and option events.
    void runHook(const WindowHandler &hook, const char *name, const char *missingPriority = "0");
    // The focus chain of the panel and of every page, in the order of the layout.
    void setTabOrders();
    void fitToCurrentPage();
    // Gives the focus to the first control of the page shown.
    void focusPageStart();
    void clearServerLabels();
    bool signIn();
    void closeConnections();
    void chooseServiceFolder();

    QtUiPort m_ui;
    MainWindowHooks m_hooks;
    Context m_ctx;
    std::function<void()> m_quitApplication;
    QButtonGroup *m_hlaseniChoice = nullptr;
    QAction *m_uzivPokracovatAction = nullptr;
    std::vector<QPushButton *> m_startPageButtons;
    std::vector<QPushButton *> m_unavailable;
    QScrollArea *m_leftScroll = nullptr;
    std::vector<std::pair<QAbstractButton *, WindowHandler MainWindowHooks::*>> m_hookedButtons;
};

} // namespace zuna
