// The window program's start.
#include "shell/program_start.h"

#include "reporting/run_report.h"
#include "shell/main_window.h"
#include "ui/application_title.h"
#include "ui/qt_text.h"
#include "ui/qt_translation.h"
#include "ui/zuna_skin.h"

#include <QApplication>
#include <QDir>

namespace zuna {

int runSetupProgram(QApplication &app, DbConnectionFactory &connections, std::vector<std::string> arguments,
                    MainWindowHooks hooks)
{
    setApplicationTitle(toQ("Instalace databáze"));
    applyZunaSkin(app);
    installQtTranslation(app, QCoreApplication::applicationDirPath());

    MainWindowSetup setup;
    setup.connections = &connections;
    // The settings file lies in the program's folder: the window fixes its path from it.
    setup.programFolder = toStd(QDir::toNativeSeparators(QCoreApplication::applicationDirPath()));
    setup.programFile = toStd(QDir::toNativeSeparators(QCoreApplication::applicationFilePath()));
    setup.arguments = std::move(arguments);
    setup.hooks = std::move(hooks);

    TFrm_srvMain window(std::move(setup));
    window.show();
    const int qtExit = app.exec();
    // The unattended modes end with the run's outcome (0, 1 or 2); an exit asked for
    // elsewhere keeps its own code.
    return qtExit != 0 ? qtExit : reporting::programExitCode(window.context().state);
}

} // namespace zuna
