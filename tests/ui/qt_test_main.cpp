// Test main of the Qt test executables: one application on the offscreen platform, with
// the Czech number format the edit control is specified for.
#include <QApplication>
#include <QLocale>

#include <gtest/gtest.h>

namespace {

// The offscreen platform warns about window hints it ignores; nothing else is dropped.
QtMessageHandler standardHandler = nullptr;

void quietHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QLatin1String("propagateSizeHints")))
        return;
    if (standardHandler)
        standardHandler(type, context, message);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    standardHandler = qInstallMessageHandler(quietHandler);
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Czech, QLocale::CzechRepublic));
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
