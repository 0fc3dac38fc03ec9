// zuna_screenshots: renders every page of the main window and every dialog into PNG
// files (offscreen platform), with sample data, for the documentation; the trial's summary
// comes from a real run against the stand-in.
#include "foundation/db_connection.h"
#include "shell/database_name_dialog.h"
#include "shell/debug_window.h"
#include "shell/environment_hooks.h"
#include "shell/log_viewer.h"
#include "shell/login_dialog.h"
#include "shell/main_window.h"
#include "tools/screenshots/trial_summary.h"
#include "ui/application_title.h"
#include "ui/k_edit.h"
#include "ui/message_dlg_vl.h"
#include "ui/qt_text.h"
#include "ui/qt_translation.h"
#include "ui/zuna_skin.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <cstdio>

#include <unistd.h>

namespace {

using namespace zuna;

// Builds the program's own windows and dialogs one after another, fills them with fixed sample
// text and writes each picture through save. The command line and screen settings come first,
// since they act through environment variables that Qt reads when the application object is
// created. Each picture function builds and destroys its own widgets; they share the output folder
// in g_outputDir, and some also get the temporary program folder from main. The pages use a
// factory that returns no connection, so their server data is written straight into labels and
// lists. The exit code depends on the trial run alone.
class NoConnections final : public DbConnectionFactory {
  public:
    std::unique_ptr<DbConnection> create() override { return nullptr; }
};

// Set once in main, before the first save, as an absolute path without a trailing slash; save adds
// the slash itself.
QString g_outputDir;

// The widget stays visible afterwards, so a caller can change it and save again. A picture that
// cannot be written is only reported on stderr: the run goes on and the exit code does not change.
// A name used twice overwrites the first file.
void save(QWidget &widget, const char *name)
{
    widget.show();
    // Handles the events that show and the setters before it have queued, so the grab sees the
    // widget in its settled state.
    QApplication::processEvents();
    const QString path = g_outputDir + u'/' + QString::fromLatin1(name) + QStringLiteral(".png");
    if (!widget.grab().save(path))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    else
        std::printf("%s\n", qPrintable(path));
}

// Writes directly into the window's widgets, so nothing keeps the values consistent but this
// function: server, database and service folder have to name the same machine and company
// throughout. Has to run before the first page is saved.
void fillSampleState(TFrm_srvMain &window)
{
    window.L_NazevPocitace->setText(QStringLiteral("SRV-UCTARNA"));
    window.L_64->setText(QStringLiteral("64bit"));
    window.L_OS->setText(QStringLiteral("64bit"));
    window.L_WinOS->setText(QStringLiteral("Windows 10 "));
    window.L_MSI->setText(QStringLiteral("MSI version 5.0.19041.1 - Je instalován"));
    window.L_PowerShell->setText(toQ("PowerShell je instalován"));
    for (QLabel *name : {window.L_NazevSQL, window.L_Nazevsqlx})
        name->setText(QStringLiteral("SRV-UCTARNA\\KORVEN"));
    for (QLabel *version : {window.L_verze, window.L_verzex})
        version->setText(QStringLiteral("15.00.2000"));
    const QString sampleFolder = QStringLiteral("C:\\Program Files\\KORVEN\\Setup ZUNA");
    for (QLabel *log : {window.L_Log, window.L_logx})
        log->setText(sampleFolder);
    // The requirements name the program's folder, a temporary one here.
    window.Memo_HelpSQL2008->setPlainText(
        window.Memo_HelpSQL2008->toPlainText().replace(toQ(window.state().FTemp), sampleFolder));
    window.L_NazevDatabaze->setText(QStringLiteral("zIvuz_Firma"));
    window.L_level->setText(QStringLiteral("150"));
    window.L_serverSluzby->setText(QStringLiteral("SRV-UCTARNA"));
    window.E_CestaSluzba->setText(QStringLiteral("C:\\KORVEN\\ZUNASLUZBA_zIvuz_Firma\\"));
    window.Ch_InstalSluzba->setChecked(true);

    for (const char *name : {"zIvuz_Demo", "zIvuz_Firma", "zIvuz_Sklad", "zIvuz_Test2025"})
        window.addDatabaseItem(window.dxListBox, QString::fromLatin1(name));
    // Item 1 is the second name of the loop, zIvuz_Firma, given a list that starts empty and keeps
    // the order; the labels below name the same database.
    window.dxListBox->item(1)->setSelected(true);
    window.addDatabaseItem(window.dx_seznam, QStringLiteral("zIvuz_Firma"));
    window.L_Databaze->setText(QStringLiteral("zIvuz_Firma"));
    window.L_Hlaseni->setText(toQ(" Synchronizace tabulek a sloupců "));
    window.Prg->setValue(46);

    const char *sessions[][4] = {{"ZUNA", "UCTARNA-PC2", "novakova", "57"},
                                 {"ZUNA", "SKLAD-NB", "dvorak", "61"},
                                 {"Microsoft SQL Server Management Studio", "SRV-UCTARNA", "sa", "64"}};
    // setItem needs the row to exist, so the count comes first and must match the rows of
    // sessions. The table takes ownership of the items. The texts pass through fromLatin1, which
    // would garble Czech letters written in UTF-8.
    window.DBG_WHO2->setRowCount(3);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 4; ++column)
            window.DBG_WHO2->setItem(row, column, new QTableWidgetItem(QString::fromLatin1(sessions[row][column])));
    }
    window.setUzivPokracovatAction(window.Act_Pokracovat);

    window.lx_Databaze->setText(QStringLiteral("zIvuz_Firma"));
    // Version numbers and the dates beside them are separate texts and nothing derives one from
    // the other, so change them in pairs. The new version is also the one main writes into
    // verze.txt.
    window.lx_Aktualniverze->setText(QStringLiteral("202603110815"));
    window.Lx_AktualniVerzedatum->setText(QStringLiteral("11.03.2026"));
    window.Lx_NovaVerze->setText(QStringLiteral("202610260954"));
    window.lx_NovaVerzeDatum->setText(QStringLiteral("26.10.2026"));
    window.Lx_NazevFirmy->setText(toQ("Stavebniny Horák s.r.o."));

    window.L_Popis->setText(toQ("Rozbalení instalační databáze ZIVUZ_INSTAL.ZIP"));
    window.LB_SeznamSouboru->addItems({QStringLiteral("ZIVUZ_INSTAL.DAT"), QStringLiteral("verze.txt")});
    window.PB_Progress->setValue(70);
}

// The window of a picture: the sample program folder, no server, nothing that quits.
MainWindowSetup pictureSetup(DbConnectionFactory &connections, const QString &programFolder)
{
    MainWindowSetup setup;
    // Only the address is stored, so the factory has to outlive the window; both callers declare
    // it first.
    setup.connections = &connections;
    setup.programFolder = toStd(programFolder);
    setup.programFile = toStd(programFolder + QStringLiteral("/setupzuna"));
    setup.quitApplication = [] {};
    return setup;
}

void mainWindowPages(const QString &programFolder)
{
    NoConnections connections;
    TFrm_srvMain window(pictureSetup(connections, programFolder));
    fillSampleState(window);
    const char *pages[] = {"Tab_Uvod",      "Tab_Vyber",       "Tab_Uzivatele", "Tab_Krok1",
                           "Tab_UvodzZuna", "Tab_HelpSQL2008", "Tab_Progress"};
    for (const char *page : pages) {
        window.showPage(QString::fromLatin1(page));
        save(window, page);
    }
    // A second state of Tab_Krok1, made after the loop because these changes stay in the window
    // and would show in the plain picture too. The loop ended on Tab_Progress, so the page has to
    // be chosen again.
    window.LL_Log->show();
    window.setRG_HlaseniItemIndex(1);
    window.showPage(QStringLiteral("Tab_Krok1"));
    save(window, "Tab_Krok1_konec");

    // Uses the window's context, so it must not outlive the window; declared later, it is
    // destroyed first.
    TFrm_SRV_PASSWORD login(window.context());
    login.E_Server->setText(QStringLiteral("SRV-UCTARNA\\KORVEN"));
    login.ED_Password->setText(QStringLiteral("heslo"));
    save(login, "TFrm_SRV_PASSWORD");
    login.Ch_Autentifikace->setChecked(true);
    save(login, "TFrm_SRV_PASSWORD_NT");
    login.hide();
    window.close();
}

// The start page where the Windows-only parts do not apply (Linux): the system's own name,
// the installers disabled with their reason.
void otherPlatformStartPage(const QString &programFolder)
{
    NoConnections connections;
    MainWindowSetup setup = pictureSetup(connections, programFolder);
    // Answers each message request with OK at once; a modal box would wait for a click that nobody
    // makes here.
    setup.messageHandler = [](const MessageRequest &) { return static_cast<int>(mrOk); };
    EnvironmentParts parts;
    parts.windowsParts = false;
    // The hooks have to be in the setup before the window is built, because the setup is moved
    // into it in the next line.
    addEnvironmentHooks(setup.hooks, std::move(parts));
    TFrm_srvMain window(std::move(setup));
    window.L_NazevPocitace->setText(QStringLiteral("srv-uctarna"));
    const QString sampleFolder = QStringLiteral("/opt/korven/setupzuna");
    for (QLabel *log : {window.L_Log, window.L_logx})
        log->setText(sampleFolder);
    save(window, "Tab_Uvod_Linux");
    window.close();
}

void dialogs(const QString &programFolder)
{
    TFrm_databaze database;
    database.E_databaze->setText(QStringLiteral("zIvuz_NovaFirma"));
    save(database, "TFrm_databaze");

    QFile log(programFolder + QStringLiteral("/setupzunaA.log"));
    if (log.open(QIODevice::WriteOnly)) {
        // The two bytes c3 a1 are the letter á in UTF-8, spelled as escapes; the space after them
        // ends the last escape, which would otherwise take in a following hex digit.
        log.write("7.3.2026 14.05.09.042  [ Memory: 38,5 MB ]Nov\xc3\xa1 Instalace (setupzuna.exe) \r\n"
                  "7.3.2026 14.05.09.043  [ Memory: 38,5 MB ]Verze SETUPZUNA DATECOMPILE:202603071402 \r\n"
                  "7.3.2026 14.06.12.310  [ Memory: 41,2 MB ]Z TFrm_srvMain.Sestavuj Database: zIvuz_Firma \r\n"
                  "7.3.2026 14.06.12.311  [ Memory: 41,2 MB ]Z-Akce_C09182 \r\n");
        // Closing flushes the text to disk before the viewer opens the file by name. When the log
        // cannot be created, the viewer is still pictured.
        log.close();
    }
    TFrm_log viewer;
    (void)viewer.loadFile(log.fileName());
    save(viewer, "TFrm_log");

    Tfrm_pis debug;
    debug.appendLine(
        toQ("Nelze zapisovat do souboru /opt/zuna/setupzunaA.log pravděpodobně je zakázán zápis do souboru"));
    debug.appendLine(QString());
    debug.appendLine(QString());
    debug.appendLine(QStringLiteral("7.3.2026 14.05.09.042  [ Memory: 38,5 MB ]Z TFrm_srvMain.FormCreate "));
    save(debug, "Tfrm_pis");
}

// The boxes are built and then only shown by save, not executed, so no modal loop starts here and
// no answer is awaited. Each picture covers a different mix of type, title and buttons.
void messageDialogs()
{
    using B = MsgDlgBtnVl;
    auto driver =
        CreateMessageDialogVl(toQ("Není nainstalovaný ovladač databáze MSOLEDBSQL.\nChcete ho nyní nainstalovat?"),
                              MsgDlgType::Information, buttonOrdinals({B::mbYesVl, B::mbNoVl}));
    save(*driver, "MessageDlgVl_AnoNe");
    auto servicePack =
        CreateMessageDialogVl(toQ("Na serveru není nainstalován Service pack 3 pro SQL Server 2014.\nReinstalace "
                                  "vyžaduje SQL Server 2014 SP3 "
                                  "nebo novější."),
                              MsgDlgType::Information, buttonOrdinals({B::mbOKVl}), toQ(" Service pack pro SQL2014"));
    save(*servicePack, "MessageDlgVl_ServicePack");
    auto custom = CreateMessageDialogVl(toQ("Vytisknout doklad?"), MsgDlgType::Custom,
                                        buttonOrdinals({B::mbUziv, B::mbCancelVl, B::mbHelpVL}), QString(),
                                        QStringLiteral("Tisk"));
    save(*custom, "MessageDlgVl_Vlastni");
    auto warning =
        CreateMessageDialogVl(toQ("Databáze zIvuz_Firma je používána jinými uživateli."), MsgDlgType::Warning,
                              buttonOrdinals({B::mbAbortVl, B::mbRetryVl, B::mbIgnoreVl}));
    save(*warning, "MessageDlgVl_Varovani");
}

void editControls()
{
    QWidget form;
    form.setWindowTitle(QStringLiteral("TKEdit"));
    auto *layout = new QFormLayout(&form);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setVerticalSpacing(10);
    // The type is set before the text, so the text goes into an edit of that type, and CheckValue
    // runs on the finished text. addRow hands the edit to the form, which deletes it; the returned
    // pointer is valid only as long as the form.
    auto addEdit = [layout](const char *caption, TTypeEdit type, const QString &text) {
        auto *edit = new TKEdit;
        edit->setFrame(true);
        edit->setMinimumSize(220, 24);
        (void)edit->setEditType(type);
        edit->setText(text);
        (void)edit->CheckValue();
        layout->addRow(toQ(caption), edit);
        return edit;
    };
    addEdit("Cena", TTypeEdit::teCurrency, QStringLiteral("1234567,5"));
    addEdit("Sleva", TTypeEdit::teFloat, QStringLiteral("-12,5"))->Number().setCurrTextShow(false);
    addEdit("Počet kusů", TTypeEdit::teInteger, QStringLiteral("12500"))->Number().setCurrText(QStringLiteral("ks"));
    TKEdit *name = addEdit("Název", TTypeEdit::teString, toQ("Jan Novák"));
    name->setCaseMode(TCaseMode::cmProperCase);
    TKEdit *focused = addEdit("Upravovaná částka", TTypeEdit::teCurrency, QStringLiteral("350,00"));
    focused->setOnClickButton([](TKEdit &) {});
    save(form, "TKEdit_nevybrane");
    // The save above has left the form visible, and the next one handles queued events before it
    // grabs, so the second picture follows the focus change.
    focused->setFocus(Qt::TabFocusReason);
    save(form, "TKEdit");
}

// The screen to render on: --screen WxH (device pixels, 1366x768 when not given) becomes an
// offscreen screen of that size, --scale F Qt's scale factor; both are read when the
// application starts.
struct ScreenChoice {
    QString output;
    QString screen;
    QString scale;
};

// Reads the raw arguments because the application object does not exist yet. An option takes the
// following argument as its value and ++i steps over it, so the value is not taken for the output
// folder; of repeated settings the last one counts.
ScreenChoice parseArguments(int argc, char *argv[])
{
    ScreenChoice choice;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument == QLatin1String("--screen") && i + 1 < argc)
            choice.screen = QString::fromLocal8Bit(argv[++i]);
        else if (argument == QLatin1String("--scale") && i + 1 < argc)
            choice.scale = QString::fromLocal8Bit(argv[++i]);
        else
            choice.output = argument;
    }
    return choice;
}

void chooseScreen(const ScreenChoice &choice, const QString &configFile)
{
    if (!choice.scale.isEmpty())
        qputenv("QT_SCALE_FACTOR", choice.scale.toLatin1());
    // A laptop's screen by default: room for the window's designed size.
    const QStringList pixels = (choice.screen.isEmpty() ? QStringLiteral("1366x768") : choice.screen).split(u'x');
    // "1920x1080" splits into two parts; "1920" gives one, and then the platform keeps its own
    // default screen while the scale set above still applies.
    if (pixels.size() != 2)
        return;
    QFile config(configFile);
    if (!config.open(QIODevice::WriteOnly))
        return;
    config.write(QStringLiteral("{\"screens\": [{\"name\": \"docs\", \"x\": 0, \"y\": 0, \"width\": %1, "
                                "\"height\": %2, \"logicalDpi\": 96}]}\n")
                     .arg(pixels[0].toInt())
                     .arg(pixels[1].toInt())
                     .toUtf8());
    // Must be closed before the path is published: the platform plugin reads the file while the
    // application object is built.
    config.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + configFile.toLocal8Bit());
}

} // namespace

int main(int argc, char *argv[])
{
    const ScreenChoice choice = parseArguments(argc, argv);
    // A platform chosen by the caller is kept. Only when the value is exactly "offscreen" are
    // --screen and --scale applied; with another platform, or one with parameters of its own, both
    // are ignored.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString configFile = QDir::tempPath() + QStringLiteral("/zuna_screenshots_%1.json").arg(getpid());
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen")
        chooseScreen(choice, configFile);
    QApplication app(argc, argv);
    // The screen description has been read by now. When none was written, remove just returns
    // false and nothing depends on it.
    QFile::remove(configFile);
    QLocale::setDefault(QLocale(QLocale::Czech, QLocale::CzechRepublic));
    setApplicationTitle(toQ("Instalace databáze"));
    applyZunaSkin(app);
    installQtTranslation(app, QCoreApplication::applicationDirPath());
    // Absolute: the main window makes its program folder the current one.
    g_outputDir = QDir(choice.output.isEmpty() ? QStringLiteral(ZUNA_SCREENSHOT_DIR) : choice.output).absolutePath();
    QDir().mkpath(g_outputDir);

    QTemporaryDir programFolder;
    QTemporaryDir korven;
    // Set before any window is built. Both temporary folders live until main returns, longer than
    // the widgets built below, and are then deleted with their contents.
    qputenv("KORVEN_ROOT", korven.path().toLocal8Bit());
    QFile verze(programFolder.path() + QStringLiteral("/verze.txt"));
    if (verze.open(QIODevice::WriteOnly))
        verze.write("v:2026.10.1 ; 202610260954\r\n");
    verze.close();

    mainWindowPages(programFolder.path());
    otherPlatformStartPage(programFolder.path());
    dialogs(programFolder.path());
    messageDialogs();
    editControls();
    // The one picture of a real run: the trial's summary against the stand-in.
    const bool trial = trialSummary([](QWidget &box) { save(box, "Zkusebni_reinstalace"); });
    return trial ? 0 : 1;
}
