// Qt's Czech translation: found in Qt's folder or beside the program, and then Qt's own
// texts (edit context menu, folder dialog) are Czech.
#include "ui/qt_translation.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTranslator>

#include <gtest/gtest.h>

#include <memory>

namespace zuna {
namespace {

// Checks that the Czech catalogue is found through a list of folders and that, once installed, it
// reaches Qt's own widgets. Two tests load into a local QTranslator and query it directly, so the
// application stays as it was. The third installs on the shared qApp and has to take the
// translators out again, because the other tests of the program run in the same application.
TEST(QtTranslationTest, LoadsFromQtsTranslationsFolder)
{
    QTranslator translator;
    ASSERT_TRUE(loadQtTranslation(translator, qtTranslationFolders(QString())));
    EXPECT_EQ(translator.translate("QFileDialog", "Look in:").toStdString(), "Hledat v:");
}

TEST(QtTranslationTest, LoadsFromTheProgramFolderOfAWindowsBuild)
{
    QTemporaryDir program;
    const QString installed = QDir(QLibraryInfo::path(QLibraryInfo::TranslationsPath)).filePath("qtbase_cs.qm");
    ASSERT_TRUE(QFile::copy(installed, program.filePath(QStringLiteral("qtbase_cs.qm"))));
    QTranslator translator;
    // The first folder does not exist, so success also shows that the search goes on to the next
    // entry.
    EXPECT_TRUE(loadQtTranslation(translator, {program.filePath(QStringLiteral("chybi")), program.path()}));
    EXPECT_EQ(translator.translate("QPlatformTheme", "Cancel").toStdString(), "Zrušit");

    QTranslator none;
    EXPECT_FALSE(loadQtTranslation(none, {program.filePath(QStringLiteral("chybi"))}));
}

TEST(QtTranslationTest, InstalledTranslationMakesTheEditMenuCzech)
{
    ASSERT_TRUE(installQtTranslation(*qApp, QString()));
    QLineEdit edit;
    const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList captions;
    // An action's text may carry its shortcut after a tab; only the part before the tab is the
    // caption.
    for (const QAction *action : menu->actions())
        captions << action->text().section(u'\t', 0, 0);
    // The captions are already copied, so the clean-up comes before the expectations. findChildren
    // returns a list of its own, which deleting the children does not disturb.
    for (QTranslator *translator : qApp->findChildren<QTranslator *>()) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
    EXPECT_TRUE(captions.contains(QStringLiteral("&Vložit"))) << captions.join(u'|').toStdString();
    EXPECT_TRUE(captions.contains(QStringLiteral("&Zpět")));
    EXPECT_FALSE(captions.contains(QStringLiteral("&Paste")));
}

} // namespace
} // namespace zuna
