// A trial reinstall against the stand-in, its summary box handed over while it is shown.
#include "tools/screenshots/trial_summary.h"

#include "database/connection_routines.h"
#include "database/odbc/odbc_connection.h"
#include "shell/main_window.h"
#include "shell/program_hooks.h"
#include "tests/support/database_fixtures.h"
#include "tools/tds-standin/fixture_bridge.h"
#include "ui/qt_text.h"

#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace zuna {

namespace {

constexpr const char *kDatabase = "zIvuz_Alfa";
constexpr const char *kCaption = "Zkušební reinstalace";

bool writeSettings(const QString &folder, int port)
{
    QFile ini(folder + QStringLiteral("/setupzuna.ini"));
    if (!ini.open(QIODevice::WriteOnly))
        return false;
    ini.write(QStringLiteral("[SQL]\r\nSERVER=127.0.0.1,%1\r\nDATABAZEINSTAL=ZIVUZ_INSTAL.DAT\r\nBEZVLAKNA=1\r\n")
                  .arg(port)
                  .toUtf8());
    return true;
}

// Name and password must equal the login that trialSummary adds to the server. The state is filled
// in before Sestavuj gets the context.
bool signIn(TFrm_srvMain &window, int port)
{
    Context &ctx = window.context();
    ctx.state.FServer = "127.0.0.1," + std::to_string(port);
    ctx.state.FJmeno = "sa";
    ctx.state.FPassword = "heslo";
    DbConnection *master = connectionOf(ctx, ConnectionRole::Master);
    master->setConnectionString(Sestavuj(ctx, "master"));
    return connectWithHooks(ctx, *master, ConnectionRole::Master).has_value();
}

// Compares the whole text, case included. When the name is not listed the trial is not started,
// and the caller reports that no summary was shown.
bool select(TFrm_srvMain &window, const char *database)
{
    for (int i = 0; i < window.dxListBox->count(); ++i) {
        if (window.dxListBox->item(i)->text() == QLatin1String(database)) {
            window.dxListBox->item(i)->setSelected(true);
            return true;
        }
    }
    return false;
}

} // namespace

bool trialSummary(const std::function<void(QWidget &box)> &save)
{
    standin::TdsStandin server;
    const standin::ServedFixture served = standin::serveFixture(server, test::loadServerFixture());
    server.addLogin("sa", "heslo");
    const auto port = server.start();
    QTemporaryDir folder;
    if (!port || !writeSettings(folder.path(), *port)) {
        std::fprintf(stderr, "trial summary: the stand-in cannot start\n");
        return false;
    }
    // Declared before the window, which is given its address through the setup, and so destroyed
    // after it.
    OdbcConnectionFactory factory(5);
    MainWindowSetup setup;
    setup.connections = &factory;
    setup.programFolder = toStd(folder.path());
    setup.programFile = toStd(folder.path() + QStringLiteral("/setupzuna"));
    setup.hooks = programHooks();
    setup.quitApplication = [] {};
    TFrm_srvMain window(std::move(setup));
    if (!signIn(window, *port)) {
        std::fprintf(stderr, "trial summary: no connection to the stand-in (FreeTDS driver registered?)\n");
        return false;
    }
    window.show();

    // The boxes are modal: the summary is saved while its loop runs, every box is closed with
    // its default button.
    bool saved = false;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        // Null while no modal window is open or one of another kind is active; the next tick looks
        // again.
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        if (box->windowTitle() == toQ(kCaption) && !saved) {
            // Saved before the click below, which closes the box; the flag keeps later ticks from
            // saving it again.
            save(*box);
            saved = true;
        }
        if (QAbstractButton *button = box->defaultButton())
            button->click();
    });
    closer.start(50);
    window.B_Instal->click();
    if (select(window, kDatabase))
        window.B_Zkouska->click();
    closer.stop();
    window.close();
    if (!saved)
        std::fprintf(stderr, "trial summary: the trial showed no summary\n");
    return saved;
}

} // namespace zuna
