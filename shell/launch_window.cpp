// The database list, the reinstall launch and the users page on the main window.
#include "shell/launch_window.h"

#include "database/connection_routines.h"
#include "engine/launch/database_panel.h"
#include "engine/launch/new_version_page.h"
#include "engine/launch/reinstall_launch.h"
#include "engine/objects/sample_tables.h"
#include "foundation/show_text.h"
#include "foundation/trace_log.h"
#include "foundation/trace_scope.h"
#include "shell/main_window.h"
#include "shell/unattended_messages.h"
#include "ui/qt_text.h"
#include "users/connected_users.h"
#include "users/message_send.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <memory>
#include <set>

namespace zuna {

namespace {

// The session list of the users page, held for the window's lifetime.
class UsersPage : public QObject {
  public:
    // Binds the main window's database list, reinstall launch and users page to the engine.
    // addLaunchHooks keeps the run's routines in one shared LaunchRunParts; a launch handler
    // copies the widgets' state into SetupState where needed, calls the routine with hooks freshly
    // made by launchHooksOf, and puts a returned panel or page on the widgets. The users page
    // works apart from this, on a SessionList held by a child object of the window. Rows are
    // matched to data by position, so a table or list must be refilled whenever its source
    // changes.
    explicit UsersPage(QObject *parent) : QObject(parent) { setObjectName(QStringLiteral("UsersPage")); }
    users::SessionList list;
};

UsersPage &usersPage(TFrm_srvMain &w)
{
    // UsersPage has no Q_OBJECT, so the search goes by the object name; no other direct child of
    // the window may be called "UsersPage". The first request creates the object, and the window
    // as its parent deletes it.
    if (auto *page = w.findChild<UsersPage *>(QStringLiteral("UsersPage"), Qt::FindDirectChildrenOnly))
        return *page;
    return *new UsersPage(&w);
}

void fillGrid(TFrm_srvMain &w)
{
    const std::vector<users::Session> &rows = usersPage(w).list.rows();
    QTableWidget *grid = w.DBG_WHO2;
    grid->clearContents();
    grid->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const users::Session &s = rows[static_cast<std::size_t>(r)];
        int c = 0;
        // This order must match the grid's columns: program, computer, login, SPID. The grid takes
        // ownership of the items.
        for (const std::string *text : {&s.ProgramName, &s.HostName, &s.Login, &s.SPID})
            grid->setItem(r, c++, new QTableWidgetItem(toQ(*text)));
    }
}

std::vector<users::Session> selectedSessions(TFrm_srvMain &w)
{
    // The set sorts the rows, so sessions come in table order however the user clicked them.
    std::set<int> rows;
    for (const QModelIndex &index : w.DBG_WHO2->selectionModel()->selectedRows())
        rows.insert(index.row());
    const std::vector<users::Session> &all = usersPage(w).list.rows();
    std::vector<users::Session> selected;
    // Drops a row that the list no longer has, in case it became shorter after the grid was
    // filled.
    for (const int row : rows)
        if (row >= 0 && row < static_cast<int>(all.size()))
            selected.push_back(all[static_cast<std::size_t>(row)]);
    return selected;
}

void B_ObnovitClick(TFrm_srvMain &w)
{
    // The filter has to be in place before the list is opened, and the grid comes last because it
    // shows what open() left in rows().
    usersPage(w).list.setFilter(w.context(), w.state().dx_seznam);
    usersPage(w).list.open(w.context());
    fillGrid(w);
}

void Tab_UzivateleEnter(TFrm_srvMain &w)
{
    _log(w.context(), "Z TFrm_srvMain.Tab_UzivateleEnter", "9");
    w.setUzivPokracovatAction(w.Act_Pokracovat);
    B_ObnovitClick(w);
    w.context().ui.setCursor(CursorKind::Default);
    _log(w.context(), "K TFrm_srvMain.Tab_UzivateleEnter", "9");
}

// dxListBox's selection and focus into the state, before a routine reads them.
void readSelection(TFrm_srvMain &w)
{
    SetupState &st = w.state();
    // Rebuilt from nothing on each call, so no index of an earlier selection survives. With no
    // current row, the item index becomes -1.
    st.dxListBoxSelected.clear();
    for (int i = 0; i < w.dxListBox->count(); ++i)
        if (w.dxListBox->item(i)->isSelected())
            st.dxListBoxSelected.push_back(i);
    st.dxListBoxItemIndex = w.dxListBox->currentRow();
}

void fillList(TFrm_srvMain &w, QListWidget *list, const std::vector<std::string> &names)
{
    // The names are compared first because clear() would lose the user's selection and current
    // row. When the counts differ, the loop does not start and the list is refilled.
    bool same = list->count() == static_cast<int>(names.size());
    for (int i = 0; same && i < list->count(); ++i)
        same = toStd(list->item(i)->text()) == names[static_cast<std::size_t>(i)];
    if (same)
        return;
    list->clear();
    for (const std::string &name : names)
        w.addDatabaseItem(list, toQ(name));
}

void listsChanged(TFrm_srvMain &w)
{
    std::vector<std::string> names;
    // Keeps the order of FSeznamDBZuna, so row i of dxListBox stands for entry i, and the indexes
    // from readSelection fit both.
    for (const DBZuna &db : w.state().FSeznamDBZuna)
        names.push_back(db.Nazev);
    fillList(w, w.dxListBox, names);
    fillList(w, w.dx_seznam, w.state().dx_seznam);
}

QWidget *control(TFrm_srvMain &w, std::string_view name)
{
    // Gives null for a name that no widget has; showControl and enableControl then do nothing.
    return w.findChild<QWidget *>(toQ(name));
}

void closeAfter(TFrm_srvMain &w, int seconds)
{
    QPointer<TFrm_srvMain> window(&w);
    // Returns at once; the window closes later from the event loop. As the window is the timer's
    // context object, the call is dropped if the window is destroyed first.
    QTimer::singleShot(std::chrono::seconds(seconds), &w, [window, seconds] {
        if (!window)
            return;
        _log(window->context(), "Okno nikdo nezavřel do " + std::to_string(seconds) + " s, zavírá se", "0");
        window->close();
    });
}

// Turns a routine that takes a Context into one that finds it through the window. An unset routine
// stays an empty function, so the launch can still test for it; wrapped, it would look set and
// throw when called.
template <typename Result, typename... Args>
std::function<Result(Args...)> bound(TFrm_srvMain &w, const std::function<Result(Context &, Args...)> &routine)
{
    if (!routine)
        return {};
    return [&w, routine](Args... args) { return routine(w.context(), args...); };
}

// The lambdas hold the window by reference while bound() copies the routines, so the hooks may
// outlive run but not the window.
launch::LaunchHooks launchHooksOf(TFrm_srvMain &w, const LaunchRunParts &run)
{
    launch::LaunchHooks h;
    h.prihlaseni = [&w] { return w.prihlaseni(); };
    h.KontrolaInstalace = bound(w, run.KontrolaInstalace);
    h.KontrolaVerzeServeru = bound(w, run.KontrolaVerzeServeru);
    h.VratLevel = bound(w, run.VratLevel);
    h.ObnovaDat = bound(w, run.ObnovaDat);
    h.VlastniInstalace = bound(w, run.VlastniInstalace);
    h.OdesliMail = bound(w, run.OdesliMail);
    h.Tab_UzivateleEnter = [&w] { Tab_UzivateleEnter(w); };
    h.showControl = [&w](std::string_view name, bool visible) {
        if (QWidget *widget = control(w, name))
            widget->setVisible(visible);
    };
    h.enableControl = [&w](std::string_view name, bool enabled) {
        if (QWidget *widget = control(w, name))
            widget->setEnabled(enabled);
    };
    h.listsChanged = [&w] { listsChanged(w); };
    h.setHlaseni = [&w](const std::string &text) { w.L_Hlaseni->setText(toQ(text)); };
    h.setDatabaze = [&w](const std::string &name) { w.L_Databaze->setText(toQ(name)); };
    h.showLog = [&w] { w.uiPort().showLogViewer(runLogPath(w.state())); };
    // fromUserInput takes an absolute file path as well as an address.
    h.openPath = [](const std::string &path) { QDesktopServices::openUrl(QUrl::fromUserInput(toQ(path))); };
    h.closeMainWindow = [&w] { w.close(); };
    h.closeMainWindowAfter = [&w](int seconds) { closeAfter(w, seconds); };
    // Read back from the label, so the launch gets whatever the label shows at that moment.
    h.computerName = [&w] { return toStd(w.L_NazevPocitace->text()); };
    return h;
}

void showPanel(TFrm_srvMain &w, const launch::DatabasePanel &p)
{
    SetupState &st = w.state();
    st.FJeVyber = true; // the edits below do not write back
    w.L_NazevDatabaze->setText(toQ(p.L_NazevDatabaze));
    w.L_level->setText(toQ(p.L_level));
    w.B_ZmenaLevel->setText(toQ("Změna na 120"));
    w.B_ZmenaLevel->setVisible(p.B_ZmenaLevelVisible);
    w.Ch_backup->setChecked(p.Ch_backup);
    w.Ch_InstalSluzba->setChecked(p.Ch_InstalSluzba);
    w.Ch_InstalSluzba->setEnabled(!p.Ch_InstalSluzbaReadOnly);
    w.E_CestaSluzba->setText(toQ(p.E_CestaSluzba));
    w.E_CestaSluzba->setEnabled(p.E_CestaSluzbaEnabled);
    w.B_CestaSluzba->setEnabled(p.E_CestaSluzbaEnabled); // the folder's "..." is locked with it
    w.ch_JeInstalSluzba->setChecked(p.ch_JeInstalSluzba);
    w.B_InstalSluzby->setText(toQ(p.B_InstalSluzbyCaption));
    w.B_InstalSluzby->setEnabled(p.B_InstalSluzbyEnabled);
    w.L_serverSluzby->setText(toQ(p.L_serverSluzby));
    // Lowered only after the last edit: setText and setChecked signal at once, so an earlier reset
    // would let a half-filled panel write back.
    st.FJeVyber = false;
}

void showNewVersionPage(TFrm_srvMain &w, const launch::NewVersionPage &p)
{
    w.lx_Databaze->setText(toQ(p.lx_Databaze));
    w.lx_Aktualniverze->setText(toQ(p.lx_Aktualniverze));
    w.Lx_AktualniVerzedatum->setText(toQ(p.Lx_AktualniVerzedatum));
    w.Lx_NovaVerze->setText(toQ(p.Lx_NovaVerze));
    w.lx_NovaVerzeDatum->setText(toQ(p.lx_NovaVerzeDatum));
    w.Lx_NazevFirmy->setText(toQ(p.Lx_NazevFirmy));
}

std::string joined(const std::vector<std::string> &names)
{
    std::string text;
    // "A" and "B" give "A, B", and an empty list gives an empty text.
    for (const std::string &name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

// The databases selected in dxListBox, in list order.
std::vector<std::string> selectedDatabases(TFrm_srvMain &w)
{
    std::vector<std::string> names;
    for (int i = 0; i < w.dxListBox->count(); ++i)
        if (w.dxListBox->item(i)->isSelected())
            names.push_back(toStd(w.dxListBox->item(i)->text()));
    return names;
}

// "Jen tabulky": the sample tables into the selected databases; the administrator learns
// how it ended also when errors go only to the log (silent mode from "Reinstalace" on).
void B_JenTabulkyClick(TFrm_srvMain &w)
{
    Context &ctx = w.context();
    const std::vector<std::string> selected = selectedDatabases(w);
    if (selected.empty()) {
        showText(ctx, "Vyberte ze seznamu databáze, do kterých se mají nahrát vzorové tabulky", MsgDlgType::Warning);
        return;
    }
    const DbConnection *install = w.state().ADC_INSTAL.get();
    const bool refused = !install || !install->connected(); // the load says why itself
    // The counter runs on across operations, so only its growth belongs to this load: 3 before and
    // 5 after mean 2 errors.
    const int errorsBefore = w.state().runRecord.errorReports;
    engine::JenTabulky(ctx, selected);
    std::vector<std::string> loaded;
    for (const std::string &name : selected)
        if (!name.starts_with("Nová"))
            loaded.push_back(name);
    if (refused || loaded.empty())
        return;
    const int errors = w.state().runRecord.errorReports - errorsBefore;
    if (errors > 0)
        showText(ctx,
                 "Nahrání vzorových tabulek do " + joined(loaded) + " skončilo s chybami (" + std::to_string(errors) +
                     "), podrobnosti jsou v logu",
                 MsgDlgType::Warning);
    else
        showText(ctx, "Vzorové tabulky jsou nahrány do " + joined(loaded), MsgDlgType::Information);
}

// "Poslat zprávu uživateli": the notice to the computers of the selected sessions, and
// what became of it.
void Button3Click(TFrm_srvMain &w)
{
    Context &ctx = w.context();
    const auto command = users::messageCommand(ctx);
    // An unusable command and an unset one are told apart, and both end the handler before the
    // selection is looked at.
    if (!command) {
        showText(ctx, "Zprávu nelze poslat: příkaz [USERS] MessageCommand nelze použít (" + command.error() + ")",
                 MsgDlgType::Warning);
        return;
    }
    if (command->empty()) {
        showText(ctx,
                 "Zprávu nelze poslat: v souboru setupzuna.local.ini není nastaven příkaz [USERS] MessageCommand",
                 MsgDlgType::Warning);
        return;
    }
    const std::vector<users::Session> selected = selectedSessions(w);
    if (selected.empty()) {
        showText(ctx, "Vyberte v seznamu uživatele, kterým se má zpráva poslat", MsgDlgType::Information);
        return;
    }
    TraceScope trace(ctx, "TFrm_srvMain.Button3Click");
    std::vector<std::string> sent;
    std::vector<std::string> failed;
    for (const users::Session &session : selected) {
        // One notice goes out for each selected session, so a computer with two of them gets two.
        // A failure does not stop the loop.
        const bool ok = users::send(ctx, session.HostName, users::noticeText(ctx.state.FNazevDatabaze));
        (ok ? sent : failed).push_back(session.HostName.empty() ? "(bez názvu)" : session.HostName);
    }
    // After a failure only the computers that were not reached are named; the successful ones go
    // unmentioned.
    if (failed.empty())
        showText(ctx, "Zpráva je poslána na počítače " + joined(sent), MsgDlgType::Information);
    else
        showText(ctx, "Zprávu se nepodařilo poslat na počítače " + joined(failed) + ", podrobnosti jsou v logu",
                 MsgDlgType::Warning);
}

// The hidden "Odeslat zprávu o reinstalaci": the report for the data connection's database.
void Button1Click(TFrm_srvMain &w, const LaunchRunParts &run)
{
    Context &ctx = w.context();
    DbConnection *data = w.state().ADC_data.get();
    // Connects on demand, but only if a connection string is set. The result can be dropped, as
    // connected() is tested again below.
    if (data && !data->connected() && !data->connectionString().empty())
        (void)connectWithHooks(ctx, *data, ConnectionRole::Data); // a failure is reported
    if (!data || !data->connected()) {
        showText(ctx, "Zprávu o reinstalaci nelze odeslat: není připojena databáze", MsgDlgType::Warning);
        return;
    }
    if (!run.OdesliMail) {
        showText(ctx, "Odesílání zprávy o reinstalaci není k dispozici", MsgDlgType::Warning);
        return;
    }
    run.OdesliMail(ctx);
    // No result is taken from OdesliMail, so the message says only that the report was handed over
    // and points to the log.
    showText(ctx, "Zpráva o reinstalaci databáze " + data->databaseName() + " je předána, výsledek je v logu",
             MsgDlgType::Information);
}

void installUnattendedMessages(TFrm_srvMain &w)
{
    // Called by the Start and CreateTab_UvodzZuna hooks before their launch routines, so that
    // messages raised there already have the timeout. An attended start keeps its normal messages.
    if (!launch::unattended(w.state()))
        return;
    const std::chrono::seconds timeout(launch::messageTimeoutSeconds(w.context()));
    UnattendedMessages::install(w.uiPort(), w.context(), timeout, &w);
}

} // namespace

void addLaunchHooks(MainWindowHooks &hooks, LaunchRunParts run)
{
    // The handlers capture this pointer by value, so the routines live as long as one of the
    // handlers.
    auto parts = std::make_shared<LaunchRunParts>(std::move(run));
    hooks.Start = [parts](TFrm_srvMain &w) {
        installUnattendedMessages(w);
        // The launch reads the selection from the state and not from the widgets, so it has to be
        // copied there first.
        readSelection(w);
        launch::Start(w.context(), launchHooksOf(w, *parts));
    };
    hooks.B_InstalClick = [parts](TFrm_srvMain &w) {
        w.setRG_HlaseniItemIndex(1);
        launch::B_InstalClick(w.context(), launchHooksOf(w, *parts));
    };
    hooks.B_UpravaClick = [parts](TFrm_srvMain &w) {
        readSelection(w);
        launch::B_UpravaClick(w.context(), launchHooksOf(w, *parts));
    };
    hooks.B_reinstalaceClick = [parts](TFrm_srvMain &w) {
        // The selection is not read again here; the state stays as an earlier handler left it.
        launch::B_reinstalaceClick(w.context(), launchHooksOf(w, *parts));
    };
    hooks.dxListBoxClick = [parts](TFrm_srvMain &w) {
        readSelection(w);
        // Without a returned panel the widgets keep what they show.
        if (const auto panel = launch::dxListBoxClick(w.context(), launchHooksOf(w, *parts)))
            showPanel(w, *panel);
    };
    hooks.optionChanged = [](TFrm_srvMain &w) {
        // All three values are handed over, whichever of them changed.
        launch::optionChanged(w.context(), w.Ch_backup->isChecked(), w.Ch_InstalSluzba->isChecked(),
                              toStd(w.E_CestaSluzba->text()));
    };
    hooks.CreateTab_UvodzZuna = [parts](TFrm_srvMain &w) {
        installUnattendedMessages(w);
        showNewVersionPage(w, launch::CreateTab_UvodzZuna(w.context(), launchHooksOf(w, *parts)));
    };
    hooks.B_SeznamUzivateluClick = [](TFrm_srvMain &w) {
        w.showPage(QStringLiteral("Tab_Uzivatele"));
        Tab_UzivateleEnter(w);
        // Has to come after Tab_UzivateleEnter, which sets Act_Pokracovat and would overwrite this
        // action.
        w.setUzivPokracovatAction(w.Act_ZpetStartzZuna);
    };
    hooks.B_ObnovitClick = [](TFrm_srvMain &w) { B_ObnovitClick(w); };
    // The hook is set only if the routine exists; otherwise hooks keeps what it had. Button1Click
    // instead tests its routine at the click, so that it can tell the user.
    if (parts->ZruseniMrize)
        hooks.Tab_UvodEnter = [parts](TFrm_srvMain &w) { parts->ZruseniMrize(w.context()); };
    if (parts->ZmenaLevel)
        hooks.B_ZmenaLevelClick = [parts](TFrm_srvMain &w) {
            // The database and level come from the labels that showPanel filled. The refresh runs
            // the dxListBoxClick hook again, which reads the selection anew and redraws the panel.
            parts->ZmenaLevel(w.context(), toStd(w.L_NazevDatabaze->text()), toStd(w.L_level->text()), [&w] {
                if (w.hooks().dxListBoxClick)
                    w.hooks().dxListBoxClick(w);
            });
        };
    hooks.BitBtn1Click = [](TFrm_srvMain &w) {
        // The sessions are picked before the refresh, since B_ObnovitClick refills the rows that
        // the selection points to.
        users::UkoncitUzivatele(w.context(), selectedSessions(w));
        B_ObnovitClick(w);
    };
    hooks.Button3Click = Button3Click;
    hooks.B_JenTabulkyClick = B_JenTabulkyClick;
    hooks.Button1Click = [parts](TFrm_srvMain &w) { Button1Click(w, *parts); };
}

} // namespace zuna
