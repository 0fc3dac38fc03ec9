// Qt's own texts (file dialogs, edit context menus, standard buttons) in Czech.
#pragma once

#include <QString>
#include <QStringList>

class QCoreApplication;
class QTranslator;

namespace zuna {

// Where Qt's Czech translation is looked for, in order: Qt's translations folder, then the
// program folder's "translations" subfolder and the program folder itself (a Windows
// build carries the file beside the program).
QStringList qtTranslationFolders(const QString &programFolder);

// Loads "qtbase_cs" from the first folder that has it into translator; false when none has.
bool loadQtTranslation(QTranslator &translator, const QStringList &folders);

// Installs the translation on the application (which owns it from then on); false, and
// the English texts stay, when the file is found nowhere.
bool installQtTranslation(QCoreApplication &app, const QString &programFolder);

} // namespace zuna
