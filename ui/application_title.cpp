// The application's title, kept as a property of the application object.
#include "ui/application_title.h"

#include <QCoreApplication>
#include <QVariant>

namespace zuna {

namespace {

constexpr const char *kTitleProperty = "zunaApplicationTitle";

} // namespace

void setApplicationTitle(const QString &title)
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->setProperty(kTitleProperty, title);
}

QString applicationTitle()
{
    const QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return {};
    const QVariant title = app->property(kTitleProperty);
    return title.isValid() ? title.toString() : QCoreApplication::applicationName();
}

} // namespace zuna
