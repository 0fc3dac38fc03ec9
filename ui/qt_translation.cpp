// Qt's own texts in Czech.
#include "ui/qt_translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace zuna {

namespace {

// Looks for Qt's Czech catalogue in an ordered list of folders and installs the first one that
// loads on the application; a failed search costs only a warning.
const QString kCatalog = QStringLiteral("qtbase_cs");

} // namespace

QStringList qtTranslationFolders(const QString &programFolder)
{
    QStringList folders{QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
    if (!programFolder.isEmpty())
        folders << QDir(programFolder).filePath(QStringLiteral("translations")) << programFolder;
    return folders;
}

bool loadQtTranslation(QTranslator &translator, const QStringList &folders)
{
    // The first folder that loads wins, so the order of the list decides between several copies.
    for (const QString &folder : folders) {
        if (!folder.isEmpty() && translator.load(kCatalog, folder))
            return true;
    }
    return false;
}

bool installQtTranslation(QCoreApplication &app, const QString &programFolder)
{
    // The application is the parent because an installed translator must live as long as it is in
    // use.
    auto *translator = new QTranslator(&app);
    if (!loadQtTranslation(*translator, qtTranslationFolders(programFolder)) ||
        !QCoreApplication::installTranslator(translator)) {
        // Without this the unused translator would stay a child of the application until exit.
        delete translator;
        qWarning("Qt's Czech translation (%s.qm) was not found: Qt's own texts stay in English", qPrintable(kCatalog));
        return false;
    }
    return true;
}

} // namespace zuna
