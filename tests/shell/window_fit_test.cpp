// The main window on scaled screens. CTest runs this program once per screen size and
// scale factor, each in its own process (the factor is read when the application starts):
// ZUNA_FIT_SCREEN names the offscreen screen's pixels, QT_SCALE_FACTOR the scale.
#include "shell/main_window.h"

#include "tests/shell/main_window_fixture.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOption>

#include <cmath>

namespace zuna {
namespace {

// The screen this process was started for; nothing when run by hand without one.
std::optional<QSize> askedScreen()
{
    const QStringList pixels = qEnvironmentVariable("ZUNA_FIT_SCREEN").split(u'x');
    if (pixels.size() != 2)
        return std::nullopt;
    return QSize(pixels[0].toInt(), pixels[1].toInt());
}

double scaleFactor()
{
    const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR");
    return scale.isEmpty() ? 1.0 : scale.toDouble();
}

// The width the style gives a button's text: its contents rectangle, the frame (and the
// indicator of a check box or radio button) taken off.
int textRoom(const QAbstractButton &button)
{
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    QStyle::SubElement contents = QStyle::SE_PushButtonContents;
    if (qobject_cast<const QCheckBox *>(&button))
        contents = QStyle::SE_CheckBoxContents;
    else if (qobject_cast<const QRadioButton *>(&button))
        contents = QStyle::SE_RadioButtonContents;
    return button.style()->subElementRect(contents, &option, &button).width();
}

// Buttons of the window's own, not the corner button of a table.
bool ownButton(const QAbstractButton &button)
{
    for (const QWidget *up = button.parentWidget(); up; up = up->parentWidget())
        if (qobject_cast<const QAbstractItemView *>(up))
            return false;
    return true;
}

// Scrolls every scroll area around the widget so that the widget comes into view.
void reveal(QWidget &widget)
{
    for (QWidget *up = widget.parentWidget(); up; up = up->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(up))
            area->ensureWidgetVisible(&widget, 0, 0);
    }
    QApplication::processEvents();
}

class WindowFitTest : public MainWindowFixture {
  protected:
    // The window with the longest texts its controls take while it runs.
    TFrm_srvMain &createFilled()
    {
        TFrm_srvMain &w = create();
        w.B_InstalSluzby->setText(QString::fromUtf8("Odinstalovat službu"));
        w.L_NazevPocitace->setText(QStringLiteral("SRV-UCTARNA-S-VELMI-DLOUHYM-NAZVEM-POCITACE"));
        w.L_WinOS->setText(QStringLiteral("Windows Server 2022 Datacenter Azure Edition"));
        w.L_MSI->setText(QString::fromUtf8("MSI version 5.0.20348.1 - Není instalována verze 4.5"));
        w.L_Framework->show();
        w.L_Framework1->show();
        w.B_ZmenaLevel->show();
        w.LL_Log->show();
        w.B_reinstalace->show();
        for (int i = 0; i < 40; ++i)
            w.addDatabaseItem(w.dxListBox, QStringLiteral("zIvuz_Databaze_%1").arg(i));
        w.show();
        QApplication::processEvents();
        QApplication::processEvents();
        return w;
    }
};

TEST_F(WindowFitTest, ScreenIsTheOneAskedFor)
{
    const std::optional<QSize> pixels = askedScreen();
    if (!pixels)
        GTEST_SKIP() << "started without ZUNA_FIT_SCREEN";
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_NEAR(screen.width(), pixels->width() / scaleFactor(), 1.0);
    EXPECT_NEAR(screen.height(), pixels->height() / scaleFactor(), 1.0);
    EXPECT_DOUBLE_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), scaleFactor());
}

TEST_F(WindowFitTest, WindowAndItsTitleBarLieInsideTheAvailableArea)
{
    TFrm_srvMain &w = createFilled();
    const QRect area = w.screen()->availableGeometry();
    EXPECT_TRUE(area.contains(w.frameGeometry())) << "frame " << w.frameGeometry().x() << ","
                                                  << w.frameGeometry().y() << " " << w.frameGeometry().width() << "x"
                                                  << w.frameGeometry().height() << " in " << area.width() << "x"
                                                  << area.height();
    EXPECT_GE(w.frameGeometry().top(), area.top());
    // The left panel scrolls only up and down: its whole width is in view.
    auto *left = w.findChild<QScrollArea *>(QStringLiteral("Scroll_Left"));
    ASSERT_NE(left, nullptr);
    EXPECT_LE(left->widget()->width(), left->viewport()->width());
    // The window takes its designed size wherever the screen has the room.
    const QSize design(1008, 661);
    if (area.width() >= 1100 && area.height() >= 760) {
        EXPECT_EQ(w.size(), design);
    }
}

// Every button of every page can be brought into view whole, inside the available area,
// with its whole text.
TEST_F(WindowFitTest, EveryButtonOfEveryPageShowsWholeWithItsText)
{
    TFrm_srvMain &w = createFilled();
    const QRect area = w.screen()->availableGeometry();
    const QRect window(w.mapToGlobal(QPoint(0, 0)), w.size());
    for (const char *page : {"Tab_Uvod", "Tab_Vyber", "Tab_Uzivatele", "Tab_Krok1", "Tab_UvodzZuna",
                             "Tab_HelpSQL2008", "Tab_Progress"}) {
        w.showPage(QString::fromLatin1(page));
        QApplication::processEvents();
        int checked = 0;
        for (QAbstractButton *button : w.findChildren<QAbstractButton *>()) {
            if (!button->isVisibleTo(&w) || !ownButton(*button))
                continue;
            const std::string name = std::string(page) + "/" + button->objectName().toStdString();
            reveal(*button);
            EXPECT_EQ(button->visibleRegion().boundingRect(), button->rect()) << name << " is cut off";
            const QRect global(button->mapToGlobal(QPoint(0, 0)), button->size());
            EXPECT_TRUE(window.contains(global)) << name << " outside the window";
            EXPECT_TRUE(area.contains(global)) << name << " outside the available area";
            QString text = button->text();
            text.remove(u'&');
            EXPECT_LE(button->fontMetrics().horizontalAdvance(text), textRoom(*button))
                << name << " clips its text \"" << text.toStdString() << "\"";
            ++checked;
        }
        EXPECT_GT(checked, 0) << page;
    }
}

} // namespace
} // namespace zuna
