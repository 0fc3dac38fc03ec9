// The program's own message dialog: button names and captions, default button, Esc,
// Help, titles and the layout arithmetic.
#include "ui/message_dlg_vl.h"

#include "tests/ui/focus_walk.h"
#include "ui/application_title.h"
#include "ui/message_box_title.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace zuna {
namespace {

using B = MsgDlgBtnVl;

// Checks the message dialog in two ways. Most tests build a form with the create function and
// inspect it without running it; the others run it modally, with an action queued on a zero timer
// that presses a button and so ends the dialog. Buttons are looked up by object name, made of the
// kind's name and the position counted from 1, such as Yes1 or No2. This helper turns the enum
// values into the ordinals that the create function takes.
std::unique_ptr<TMessageForm> dialog(std::vector<B> buttons, MsgDlgType type = MsgDlgType::Information,
                                     const QString &suffix = {}, const QString &userCaption = {},
                                     bool noAccelerators = false)
{
    return CreateMessageDialogVl(QStringLiteral("Zpráva"), type, buttonOrdinals(buttons), suffix, userCaption,
                                 noAccelerators);
}

// Runs action on the modal box once it is shown; the box must close by it.
void whenShown(std::function<void(TMessageForm &)> action)
{
    // Queued before the dialog starts, it fires in the dialog's own event loop. The action is
    // copied into the timer's closure because this function returns before it runs. If it failed
    // to close the box, the modal call would never return.
    QTimer::singleShot(0, [action] {
        auto *form = qobject_cast<TMessageForm *>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        action(*form);
    });
}

TEST(MessageDlgVlTest, YesNoNamesCaptionsAndDefault)
{
    const auto form = dialog({B::mbYesVl, B::mbNoVl});
    QPushButton *yes = form->buttonNamed(QStringLiteral("Yes1"));
    QPushButton *no = form->buttonNamed(QStringLiteral("No2"));
    ASSERT_NE(yes, nullptr);
    ASSERT_NE(no, nullptr);
    EXPECT_EQ(yes->text().toStdString(), "&Ano");
    EXPECT_EQ(no->text().toStdString(), "&Ne");
    EXPECT_TRUE(yes->isDefault());
    EXPECT_FALSE(no->isDefault());
    // Both captions get the same width, so the buttons form an even row whatever their texts.
    EXPECT_EQ(yes->width(), no->width());
    EXPECT_EQ(yes->y(), no->y());
}

TEST(MessageDlgVlTest, FirstButtonIsTheDefaultAndPositionsAreNumbered)
{
    // The plain ordinals are passed here, because 99 has no enum value: an unknown ordinal is
    // skipped without an error.
    const auto form = CreateMessageDialogVl(QStringLiteral("x"), MsgDlgType::Warning,
                                            {static_cast<int>(B::mbNoVl), 99, static_cast<int>(B::mbYesVl)});
    ASSERT_NE(form->buttonNamed(QStringLiteral("No1")), nullptr);
    ASSERT_NE(form->buttonNamed(QStringLiteral("Yes2")), nullptr); // the unknown ordinal takes no position
    EXPECT_TRUE(form->buttonNamed(QStringLiteral("No1"))->isDefault());
    // The list holds only the buttons that were made, in the given order: index 0 is No and index
    // 1 is Yes, whose modal result is 6.
    EXPECT_EQ(form->buttons.size(), 2u);
    EXPECT_EQ(form->buttons[0].CisloTlacitka, 12);
    EXPECT_EQ(form->buttons[1].ModalResult, 6);
}

TEST(MessageDlgVlTest, ButtonTableResults)
{
    // Indexed by the ordinal of the button kind. Some results occur twice (12, 13 and 14), so a
    // result alone does not tell which kind was pressed. Inserting a kind in the middle of the
    // enum would shift all the results after it.
    const int expected[] = {6, 7, 1, 2, 3, 4, 5, 12, 13, 14, 0, 9, 10, 11, 20, 12, 13, 14, 15};
    for (int ordinal = 0; ordinal < 19; ++ordinal) {
        ASSERT_NE(buttonKindInfo(ordinal), nullptr);
        EXPECT_EQ(modalResultOf(static_cast<MsgDlgBtnVl>(ordinal)), expected[ordinal]) << ordinal;
    }
    // 19 is the first ordinal past the table; both ends give null, so callers have to test the
    // pointer.
    EXPECT_EQ(buttonKindInfo(19), nullptr);
    EXPECT_EQ(buttonKindInfo(-1), nullptr);
}

TEST(MessageDlgVlTest, NoAcceleratorsRemovesTheFirstMark)
{
    // "&Zrušit" without its mark reads "Zrušit"; only the marks go, the captions stay as they are.
    const auto form = dialog({B::mbOKVl, B::mbAbortVl}, MsgDlgType::Information, {}, {}, true);
    EXPECT_EQ(form->buttonNamed(QStringLiteral("OK1"))->text().toStdString(), "OK");
    EXPECT_EQ(form->buttonNamed(QStringLiteral("Abort2"))->text().toStdString(), "Zrušit");
}

TEST(MessageDlgVlTest, TitlesAndIcon)
{
    setApplicationTitle(QString::fromUtf8("Instalace databáze"));
    // The suffix is added to the title as it stands, so it has to bring its own leading blank.
    const auto warning = dialog({B::mbOKVl}, MsgDlgType::Warning, QStringLiteral(" Service pack pro SQL2014"));
    EXPECT_EQ(warning->windowTitle().toStdString(), "Varování Service pack pro SQL2014");
    EXPECT_NE(warning->findChild<QLabel *>(QStringLiteral("Image")), nullptr);
    // A custom dialog has no title word of its own and takes the application title, which
    // therefore must be set before the dialog is created. It also has no icon, so the label is
    // missing, not merely empty.
    const auto custom = dialog({B::mbOKVl}, MsgDlgType::Custom, QStringLiteral(" - tisk"));
    EXPECT_EQ(custom->windowTitle().toStdString(), "Instalace databáze - tisk");
    EXPECT_EQ(custom->findChild<QLabel *>(QStringLiteral("Image")), nullptr);
    EXPECT_EQ(dialog({}, MsgDlgType::Error)->windowTitle().toStdString(), "Chyba");
    EXPECT_EQ(dialog({}, MsgDlgType::Confirmation)->windowTitle().toStdString(), "Potvrzení");
}

TEST(MessageDlgVlTest, LayoutMetricsRoundAsDefined)
{
    // The results follow from quarters of 7 across and eighths of 15 down: 7 * 10 / 4 is 17.5 and
    // gives 18, while 15 * 14 / 8 is 26.25 and gives 26.
    const MessageLayoutMetrics m = messageLayoutMetrics(7, 15);
    EXPECT_EQ(m.horzMargin, 14);
    EXPECT_EQ(m.vertMargin, 15);
    EXPECT_EQ(m.horzSpacing, 18);  // 17.5 rounds up
    EXPECT_EQ(m.vertSpacing, 19);  // 18.75
    EXPECT_EQ(m.buttonHeight, 26); // 26.25
    EXPECT_EQ(m.buttonSpacing, 7);
    EXPECT_EQ(m.minButtonWidth, 88); // 87.5
}

TEST(MessageDlgVlTest, ButtonRowIsCentredAndWithoutButtonsTheMessageSetsTheWidth)
{
    const auto form = dialog({B::mbYesVl, B::mbNoVl, B::mbCancelVl}, MsgDlgType::Custom);
    const QPushButton *first = form->buttonNamed(QStringLiteral("Yes1"));
    const QPushButton *last = form->buttonNamed(QStringLiteral("Cancel3"));
    // The left margin is the first button's x, the right one is what remains behind the last
    // button.
    EXPECT_EQ(first->x(), form->width() - (last->x() + last->width())); // same margin both sides, up to rounding
    // A message wider than the title's needs, so that the message alone sets the width.
    const auto bare = CreateMessageDialogVl(QString(QStringLiteral("Zpráva ")).repeated(12), MsgDlgType::Custom, {});
    EXPECT_TRUE(bare->findChildren<QPushButton *>().isEmpty());
    const QLabel *message = bare->findChild<QLabel *>(QStringLiteral("Message"));
    ASSERT_NE(message, nullptr);
    // The message's x is its left margin; the same space is left on its right, so the width is the
    // message plus two margins.
    EXPECT_EQ(bare->width(), message->width() + 2 * message->x());
}

TEST(MessageDlgVlTest, ShortMessageIsAsWideAsItsTitle)
{
    // The suffix makes the title need more room than the short message and its one button, so the
    // title sets the width.
    const auto form = dialog({B::mbOKVl}, MsgDlgType::Information, QStringLiteral(" Service pack pro SQL2014"));
    EXPECT_GE(form->width(), minimumWidthForTitle(form->windowTitle(), form->font()));
    const QPushButton *ok = form->buttonNamed(QStringLiteral("OK1"));
    // Halving an odd remainder leaves the two margins one pixel apart, hence the tolerance.
    EXPECT_NEAR(ok->x(), form->width() - (ok->x() + ok->width()), 1); // the button stays centred
}

// The walk starts on the first button and ends when Tab returns to it, so the list also proves
// that the chain holds no other control. tabWalk shows the form and leaves it open, so it is
// hidden afterwards.
TEST(MessageDlgVlTest, TabOrderRunsLeftToRight)
{
    const auto form = dialog({B::mbYesVl, B::mbNoVl, B::mbCancelVl, B::mbHelpVL});
    EXPECT_EQ(test::tabWalk(*form, *form->buttonNamed(QStringLiteral("Yes1"))),
              (std::vector<std::string>{"Yes1", "No2", "Cancel3", "Help4"}));
    form->hide();
}

TEST(MessageDlgVlTest, LongMessageWrapsAtHalfTheScreen)
{
    // 200 words of six characters are far wider than half a screen on one line. A label more than
    // three text lines high shows that the text was wrapped and not cut off.
    const QString longText = QString(QStringLiteral("slovo ")).repeated(200);
    const auto form = CreateMessageDialogVl(longText, MsgDlgType::Information, {static_cast<int>(B::mbOKVl)});
    const QLabel *message = form->findChild<QLabel *>(QStringLiteral("Message"));
    ASSERT_NE(message, nullptr);
    const int halfScreen = QGuiApplication::primaryScreen()->geometry().width() / 2;
    EXPECT_LE(message->width(), halfScreen);
    EXPECT_GT(message->height(), 3 * message->fontMetrics().height());
    EXPECT_TRUE(message->wordWrap());
}

// The user button takes its caption from the last argument and its result is 20, which the modal
// call returns to the caller.
TEST(MessageDlgVlTest, UserCaptionReturnsTwenty)
{
    whenShown([](TMessageForm &form) {
        QPushButton *user = form.buttonNamed(QStringLiteral("Uzivatelske1"));
        ASSERT_NE(user, nullptr);
        EXPECT_EQ(user->text().toStdString(), "Tisk");
        user->click();
    });
    EXPECT_EQ(MessageDlgVl(QStringLiteral("x"), MsgDlgType::Custom, {B::mbUziv, B::mbCancelVl}, 0, {},
                           QStringLiteral("Tisk")),
              20);
}

TEST(MessageDlgVlTest, HelpDoesNotCloseAndRunsTheTopic)
{
    const auto form = dialog({B::mbOKVl, B::mbHelpVL});
    form->helpContext = 77;
    int topic = 0;
    form->onHelp = [&topic](int context, const QString &) { topic = context; };
    // form is captured by reference, which is valid because exec() keeps this scope alive until
    // the OK click. The Help click comes first and the form must still be visible after it; only
    // OK ends the loop.
    QTimer::singleShot(0, [&form] {
        form->buttonNamed(QStringLiteral("Help2"))->click();
        EXPECT_TRUE(form->isVisible());
        form->buttonNamed(QStringLiteral("OK1"))->click();
    });
    EXPECT_EQ(form->exec(), mrOk);
    EXPECT_EQ(topic, 77);
}

TEST(MessageDlgVlTest, EscPressesCancelOnlyWhenThereIsOne)
{
    whenShown([](TMessageForm &form) {
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(&form, &esc);
    });
    // Esc counts as a press of Cancel, so the result is mrCancel and not some separate value for a
    // closed window.
    EXPECT_EQ(MessageDlgVl(QStringLiteral("x"), MsgDlgType::Warning, {B::mbYesVl, B::mbCancelVl}, 0), mrCancel);

    whenShown([](TMessageForm &form) {
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(&form, &esc);
        // With no Cancel button Esc must leave the dialog open. The click on No is then needed to
        // end the modal loop.
        EXPECT_TRUE(form.isVisible());
        form.buttonNamed(QStringLiteral("No2"))->click();
    });
    EXPECT_EQ(MessageDlgVl(QStringLiteral("x"), MsgDlgType::Warning, {B::mbYesVl, B::mbNoVl}, 0), mrNo);
}

TEST(MessageDlgVlTest, EnterPressesTheFocusedButtonElseTheDefault)
{
    // Takes the target as a parameter because Enter goes to the focused widget in real use. It
    // captures nothing, so the timers can copy it.
    auto pressEnter = [](QWidget *target) {
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
    };
    whenShown([pressEnter](TMessageForm &form) {
        // The default button also has the focus when the dialog opens, so Enter without any move
        // gives the first button.
        ASSERT_EQ(form.focusWidget(), form.buttonNamed(QStringLiteral("Yes1")));
        pressEnter(form.focusWidget());
    });
    EXPECT_EQ(MessageDlgVl(QStringLiteral("x"), MsgDlgType::Confirmation, {B::mbYesVl, B::mbNoVl}, 0), mrYes);

    whenShown([pressEnter](TMessageForm &form) {
        QPushButton *no = form.buttonNamed(QStringLiteral("No2"));
        // Yes stays first in the row, but the focused button wins over it: Enter on No gives mrNo.
        no->setFocus(Qt::TabFocusReason);
        pressEnter(no);
    });
    EXPECT_EQ(MessageDlgVl(QStringLiteral("x"), MsgDlgType::Confirmation, {B::mbYesVl, B::mbNoVl}, 0), mrNo);
}

TEST(MessageDlgVlTest, PositionedVariantAppliesTheGivenCorner)
{
    whenShown([](TMessageForm &form) {
        // Read while the dialog is open, so it shows the corner really applied: 40 across and 30
        // down, as passed after the help context of 0.
        EXPECT_EQ(form.pos(), QPoint(40, 30));
        form.buttonNamed(QStringLiteral("OK1"))->click();
    });
    EXPECT_EQ(MessageDlgPosHelpVl(QStringLiteral("x"), MsgDlgType::Information, {static_cast<int>(B::mbOKVl)}, 0, 40,
                                  30, QString()),
              mrOk);
}

} // namespace
} // namespace zuna
