// The edit control: key filters, separators, bounds, decimals, case modes, required
// fields, colours, painting text and the inner button.
#include "ui/k_edit.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zuna {
namespace {

// Drives two edit controls on one shown form with synthetic key, focus, clipboard, drop and input
// method events, then checks text, value, painted text and reported errors. The fixture first puts
// the focus on the second control, so moving it to the first runs the entry handling and moving it
// back runs the exit handling, where numbers are checked and reformatted. Entry errors collect in
// the fixture's list through the error callback. A text that cannot be read as a number opens a
// modal box instead, so a timer that closes it must be queued before the focus moves.
int keyOf(QChar ch)
{
    if (ch.isDigit())
        return Qt::Key_0 + (ch.unicode() - u'0');
    // Qt numbers its letter keys by the uppercase Latin letter, so 'a' and 'A' both give Key_A;
    // the case travels only in the event's text.
    if (ch.isLetter())
        return Qt::Key_A + (ch.toUpper().unicode() - u'A');
    switch (ch.unicode()) {
    case u',':
        return Qt::Key_Comma;
    case u'.':
        return Qt::Key_Period;
    case u'-':
        return Qt::Key_Minus;
    default:
        // Blanks and other characters share this code; the real character still reaches the
        // control as the event's text.
        return Qt::Key_Space;
    }
}

// Sends a press without a release. sendEvent handles it before returning, so a test can check the
// result on the next line and the event may live on the stack.
void pressKey(QWidget *target, int key, const QString &text = {}, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(target, &press);
}

// The layout gives both controls to form as children, so form deletes them and the raw pointers
// must not be deleted. The form is a member, which keeps the captured this valid for as long as
// edit exists.
class KEditTest : public testing::Test {
  protected:
    void SetUp() override
    {
        auto *layout = new QVBoxLayout(&form);
        edit = new TKEdit;
        other = new TKEdit;
        layout->addWidget(edit);
        layout->addWidget(other);
        edit->setOnError([this](TKEdit &, const QString &message) { errors.push_back(message.toStdString()); });
        // A widget gets the real focus only in a shown, active window; without these two calls the
        // focus events the tests depend on would not come.
        form.show();
        form.activateWindow();
        other->setFocus(Qt::OtherFocusReason); // the edit under test starts unfocused
        QApplication::processEvents();
    }

    // Min, max and the valid flag are set before the type, so that they are in place when the type
    // change is applied. With both bounds at 0 no limit holds: 12 or 3,14 leave the field without
    // an error.
    void makeNumber(TTypeEdit type, double min = 0, double max = 0, bool valid = true)
    {
        edit->Number().setValueMin(min);
        edit->Number().setValueMax(max);
        edit->Number().setValid(valid);
        // A failed ASSERT ends only this helper; the calling test runs on, already marked as
        // failed.
        ASSERT_TRUE(edit->setEditType(type).has_value());
    }

    // The Tab reason matters: entry by keyboard selects the whole text when AutoSelect is on,
    // entry by mouse does not.
    void enter()
    {
        edit->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
    }

    // Runs the exit handling of edit. If that refuses the content, the focus is back on edit when
    // this returns, so the focus has to be checked and not assumed.
    void leave()
    {
        other->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
    }

    // Sends one event per character, so each passes the key filter on its own and a refused one
    // does not stop those after it. After entry with AutoSelect the first accepted character
    // replaces the old text.
    void type(const QString &characters)
    {
        for (const QChar ch : characters)
            pressKey(edit, keyOf(ch), QString(ch));
    }

    std::string text() const { return edit->text().toStdString(); }

    QWidget form;
    TKEdit *edit = nullptr;
    TKEdit *other = nullptr;
    std::vector<std::string> errors;
};

TEST_F(KEditTest, CreationDefaults)
{
    EXPECT_EQ(edit->EditType(), TTypeEdit::teString);
    EXPECT_EQ(edit->Version().toStdString(), "2.45");
    // The setter has no effect; the version reads the same afterwards.
    edit->setVersion(QStringLiteral("9.9"));
    EXPECT_EQ(edit->Version().toStdString(), "2.45");
    EXPECT_EQ(edit->ColorOnFocus(), QColor(198, 226, 255));
    EXPECT_EQ(edit->ButtonCaption(), QString::fromUtf8("··"));
    EXPECT_EQ(edit->ButtonWidth(), 15);
    EXPECT_FALSE(edit->hasFrame());
    EXPECT_TRUE(edit->AutoSelect());
    EXPECT_EQ(edit->Number().Decimal(), 2);
    EXPECT_EQ(edit->Number().CurrText(), QString::fromUtf8("Kč"));
}

// The colour to restore is the one set before entry, so white is assigned while the control is
// still unfocused.
TEST_F(KEditTest, FocusColourIsRestoredOnExit)
{
    edit->setColor(Qt::white);
    enter();
    ASSERT_TRUE(edit->hasFocus());
    EXPECT_EQ(edit->color(), QColor(198, 226, 255));
    leave();
    EXPECT_EQ(edit->color(), QColor(Qt::white));
}

TEST_F(KEditTest, CzechSeparatorMinusAndSecondComma)
{
    makeNumber(TTypeEdit::teCurrency);
    enter();
    type(QStringLiteral("12.5"));
    EXPECT_EQ(text(), "12,5"); // "." becomes the system's ","
    type(QStringLiteral(","));
    EXPECT_EQ(text(), "12,5"); // a second separator is refused
    type(QStringLiteral("-"));
    EXPECT_EQ(text(), "12,5"); // minus only at the start
    // Typing leaves the caret at the end, where a minus is refused; at 0 it is accepted once, and
    // the second try at 0 fails because the text already has one.
    edit->setCursorPosition(0);
    type(QStringLiteral("-"));
    EXPECT_EQ(text(), "-12,5");
    edit->setCursorPosition(0);
    type(QStringLiteral("-"));
    EXPECT_EQ(text(), "-12,5"); // only once
    type(QStringLiteral("a"));
    EXPECT_EQ(text(), "-12,5"); // letters are not in the filter
}

// Entry by Tab selects all of "-5,00", so the typed minus replaces the old one. The filter must
// judge the text that would remain, not the text now shown, or it would refuse a second minus.
TEST_F(KEditTest, TypingOverTheWholeSelectionAcceptsMinusAndSeparator)
{
    makeNumber(TTypeEdit::teFloat);
    edit->setText(QStringLiteral("-5,00"));
    enter();
    ASSERT_EQ(edit->selectedText().toStdString(), "-5,00");
    type(QStringLiteral("-"));
    EXPECT_EQ(text(), "-");
}

TEST_F(KEditTest, ClipboardShortcutsDoNothingInNumberFields)
{
    makeNumber(TTypeEdit::teCurrency);
    enter();
    type(QStringLiteral("12"));
    edit->selectAll();
    // Ctrl+X arrives with the control character 0x18 as its text. With everything selected a
    // working cut would leave an empty field, so "12" proves that nothing was cut.
    pressKey(edit, Qt::Key_X, QStringLiteral("\x18"), Qt::ControlModifier);
    EXPECT_EQ(text(), "12");
}

TEST_F(KEditTest, PositiveBoundsRefuseMinusAndLimitTheValue)
{
    makeNumber(TTypeEdit::teCurrency, 1, 100);
    // A minimum above 0 takes the minus out of the filter as soon as the type is applied, so it
    // cannot even be typed.
    EXPECT_FALSE(edit->Number().Filtr.contains(u'-'));
    enter();
    type(QStringLiteral("-"));
    EXPECT_EQ(text(), "");
    // The bounds are checked on exit, not while typing: 1, 15 and 150 all get in. On exit 150
    // exceeds 100, the text falls back to "15", the value is limited to 100 and the caret stands
    // behind the 5 with nothing selected, although the field got the focus back.
    type(QStringLiteral("150"));
    leave();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Maximální číselná hodnota je \"100\"");
    EXPECT_EQ(text(), "15"); // the text before the last keystroke
    EXPECT_EQ(edit->Value(), 100);
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_FALSE(edit->hasSelectedText());
    EXPECT_EQ(edit->cursorPosition(), 2);
}

// Unlike a minimum of 1, a minimum of 0 still lets the minus be typed; the exit check refuses -5
// and takes back the last keystroke, which leaves "-".
TEST_F(KEditTest, ZeroMinimumWithPositiveMaximumRefusesNegatives)
{
    makeNumber(TTypeEdit::teFloat, 0, 100);
    enter();
    type(QStringLiteral("-5"));
    EXPECT_EQ(text(), "-5");
    leave();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Minimální číselná hodnota je \"0\"");
    EXPECT_EQ(text(), "-");
}

// A single zero bound counts when the other one is not zero: with -10 to 0, a 5 is above the
// maximum.
TEST_F(KEditTest, ZeroMaximumWithNegativeMinimumIsABound)
{
    makeNumber(TTypeEdit::teFloat, -10, 0);
    enter();
    type(QStringLiteral("5"));
    leave();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Maximální číselná hodnota je \"0\"");
}

// 7 lies below the minimum of 10 and above the maximum of 5, so it would fail either check; it
// passes and is only formatted.
TEST_F(KEditTest, MinimumAboveMaximumSwitchesTheBoundsOff)
{
    makeNumber(TTypeEdit::teFloat, 10, 5);
    enter();
    type(QStringLiteral("7"));
    leave();
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(text(), "7,00");
}

TEST_F(KEditTest, WithoutValidNoBoundsAreChecked)
{
    makeNumber(TTypeEdit::teFloat, 1, 100, false);
    enter();
    type(QStringLiteral("500"));
    leave();
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(text(), "500,00");
    EXPECT_EQ(edit->Value(), 100); // still limited to the maximum
}

// Two settings act together: Decimal (2 by default) cuts the digits and DecimalShow pads with
// zeros. So 3,14159 becomes 3,14 and is shown as 3,1400; entry takes the padding off again for
// editing.
TEST_F(KEditTest, DecimalsShownAreAddedOnExitAndCutOnEntry)
{
    edit->Number().setDecimalShow(4);
    makeNumber(TTypeEdit::teCurrency);
    enter();
    type(QStringLiteral("3,14159"));
    leave();
    EXPECT_EQ(text(), "3,1400");
    EXPECT_DOUBLE_EQ(edit->Value(), 3.14);
    EXPECT_EQ(edit->paintedText().toStdString(), "3,1400 Kč");
    enter();
    EXPECT_EQ(text(), "3,14");
}

TEST_F(KEditTest, IntegerModeDropsDecimals)
{
    // The text is set before the type, so that the type change itself has to convert it. 12,7
    // gives 12: the decimals are cut, not rounded.
    edit->setText(QStringLiteral("12,7"));
    makeNumber(TTypeEdit::teInteger);
    EXPECT_EQ(text(), "12");
    EXPECT_EQ(edit->Number().Decimal(), 0);
    EXPECT_EQ(edit->Number().DecimalShow(), 0);
    enter();
    // Removes the selection made on entry; otherwise an accepted separator would replace the whole
    // text instead of being added to it.
    edit->end(false);
    type(QStringLiteral(",."));
    EXPECT_EQ(text(), "12");
    leave();
    EXPECT_EQ(text(), "12");
    EXPECT_EQ(edit->paintedText().toStdString(), "12 Kč");
}

TEST_F(KEditTest, NegativeZeroLeavesAsZero)
{
    makeNumber(TTypeEdit::teCurrency);
    edit->setText(QStringLiteral("-0,00"));
    enter();
    leave();
    EXPECT_EQ(text(), "0,00");
}

// Closes the next modal box and keeps its text.
void closeNextBox(QString *shown)
{
    // The zero timer fires inside the event loop of the modal box, the only place where code can
    // run while the box blocks the caller. It must be queued before the step that opens the box,
    // and shown must live until the box is closed.
    QTimer::singleShot(0, [shown] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        *shown = box->text();
        box->close();
    });
}

struct UnreadableCase {
    const char *text;
    char16_t space; // the group separator; only blanks are taken out of the text
};

// KEditTest already derives from testing::Test, so the parameter comes through WithParamInterface;
// TestWithParam would bring in a second Test base.
class KEditUnreadableTest : public KEditTest, public testing::WithParamInterface<UnreadableCase> {};

TEST_P(KEditUnreadableTest, GoesToTheApplicationsErrorBoxAndKeepsTextAndValue)
{
    makeNumber(TTypeEdit::teCurrency);
    edit->Number().setSpace(GetParam().space);
    int exits = 0;
    edit->setOnExit([&exits](TKEdit &) { ++exits; });
    // Setting the value fires no change event. The 7 serves as a mark: it is still there at the
    // end only if the failed read did not overwrite it.
    edit->setValue(7);
    enter();
    edit->setText(QString::fromUtf8(GetParam().text)); // pasted
    QString shown;
    // Has to come before leave(), which does not return until the box is closed.
    closeNextBox(&shown);
    leave();
    EXPECT_EQ(shown.toStdString(), std::string("'") + GetParam().text + "' není platné číslo");
    EXPECT_TRUE(errors.empty()); // not an entry error: OnError is not told
    EXPECT_EQ(text(), GetParam().text);
    EXPECT_EQ(edit->Value(), 7);
    EXPECT_EQ(exits, 0);
}

// A letter, a dot that is set as the group separator yet is not taken out, and a doubled minus.
// Key presses would not let these through, so the test sets the text directly.
const UnreadableCase kUnreadableCases[] = {{"12a", u' '}, {"1.234", u'.'}, {"--5", u' '}};

INSTANTIATE_TEST_SUITE_P(Texts, KEditUnreadableTest, testing::ValuesIn(kUnreadableCases));

// Leading, inner and trailing blanks all go: " 1 234,5 " becomes 1234,5 and is then padded to two
// decimals.
TEST_F(KEditTest, BlanksAreTakenOutBeforeFormatting)
{
    makeNumber(TTypeEdit::teCurrency);
    enter();
    edit->setText(QStringLiteral(" 1 234,5 "));
    leave();
    EXPECT_EQ(text(), "1234,50");
    EXPECT_DOUBLE_EQ(edit->Value(), 1234.5);
}

// A number out of bounds is reported through OnError and the exit event still fires, whereas an
// unreadable text ends without it.
TEST_F(KEditTest, RefusedNumberStillEndsInTheExitEvent)
{
    makeNumber(TTypeEdit::teFloat, 1, 100);
    int exits = 0;
    edit->setOnExit([&exits](TKEdit &) { ++exits; });
    enter();
    type(QStringLiteral("500"));
    leave();
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(exits, 1);
}

TEST_F(KEditTest, NumberBeyondTheRangeOfADoubleIsRefusedLikeAnyNonNumber)
{
    makeNumber(TTypeEdit::teFloat, 0, 0, false); // no bounds
    edit->setValue(7);
    enter();
    // A 1 with 309 zeros is 1e309, above the largest double of about 1.8e308. It consists of
    // digits only, so the key filter accepts it and the failure shows up on exit.
    const QString huge = QStringLiteral("1") + QString(309, u'0');
    type(huge);
    ASSERT_EQ(edit->text(), huge);
    QString shown;
    closeNextBox(&shown);
    leave();
    EXPECT_EQ(shown, QStringLiteral("'%1' není platné číslo").arg(huge));
    EXPECT_EQ(edit->text(), huge);
    EXPECT_EQ(edit->Value(), 7); // not silently 0
}

// The ways of inserting text besides typing. Each puts `inserted` at the end of "1".
struct InsertionCase {
    const char *name;
    // Must finish the insertion before it returns, since the tests compare the text right after
    // the call.
    std::function<void(TKEdit &, const QString &inserted)> insert;
};

void pasteFromContextMenu(TKEdit &edit, const QString &inserted)
{
    QGuiApplication::clipboard()->setText(inserted);
    // A context menu event with the keyboard reason opens the menu without a mouse click.
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(2, 2), edit.mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(&edit, &event);
    QMenu *menu = edit.findChild<QMenu *>();
    ASSERT_NE(menu, nullptr);
    QAction *paste = nullptr;
    for (QAction *action : menu->actions()) {
        // The entry is found by its text as translated at run time, so the test works in any
        // interface language. The tab that precedes the shortcut ends the comparison, which keeps
        // out entries whose text merely begins the same way.
        if (action->text().startsWith(QCoreApplication::translate("QLineEdit", "&Paste") + u'\t'))
            paste = action;
    }
    ASSERT_NE(paste, nullptr);
    // trigger() runs the action but leaves the menu open, so it is closed by hand afterwards.
    paste->trigger();
    menu->close();
}

// The key event has an empty text, so a filter that looks only at typed characters would not
// notice this paste.
void pasteWithShiftInsert(TKEdit &edit, const QString &inserted)
{
    QGuiApplication::clipboard()->setText(inserted);
    pressKey(&edit, Qt::Key_Insert, QString(), Qt::ShiftModifier);
}

// Sends the enter, move and drop events of a real drag in order. The point lies two pixels from
// the right edge, behind a short left-aligned text, so the drop inserts at its end. The events are
// handled at once, so data may live on the stack.
void dropOnTheEnd(TKEdit &edit, const QString &inserted)
{
    QMimeData data;
    data.setText(inserted);
    const QPointF end(edit.width() - 2, edit.height() / 2);
    QDragEnterEvent enter(end.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&edit, &enter);
    QDragMoveEvent move(end.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&edit, &move);
    QDropEvent drop(end, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&edit, &drop);
}

void commitFromInputMethod(TKEdit &edit, const QString &inserted)
{
    QInputMethodEvent event;
    event.setCommitString(inserted);
    QApplication::sendEvent(&edit, &event);
}

class KEditInsertionTest : public KEditTest, public testing::WithParamInterface<InsertionCase> {
  protected:
    void SetUp() override
    {
        // Comes first because it creates edit, which the lines below use. Afterwards the field
        // holds "1" with the caret behind it and nothing selected, so an insertion adds to the
        // text and does not replace it.
        KEditTest::SetUp();
        edit->Number().setRightAlignment(false); // the end of the text is under the drop point
        makeNumber(TTypeEdit::teCurrency);
        enter();
        type(QStringLiteral("1"));
        edit->end(false);
    }
};

// Each text fails as part of the result: "2a" would give 12a, "-3" a minus after a digit, "5,5,5"
// too many separators. Nothing of it may get in, not even the 2 of "2a". Blanks are refused here
// too, although the exit handling removes them from a text set by code.
TEST_P(KEditInsertionTest, TextThatIsNoNumberIsRefusedWhole)
{
    for (const char *refused : {"Jan Novak", "2a", "-3", "5,5,5", "1 000"}) {
        GetParam().insert(*edit, QString::fromUtf8(refused));
        EXPECT_EQ(text(), "1") << refused;
    }
    leave();
    EXPECT_EQ(text(), "1,00"); // no message, no digit groups in the text
    EXPECT_TRUE(errors.empty());
}

TEST_P(KEditInsertionTest, NumbersGetInWithTheSystemSeparator)
{
    GetParam().insert(*edit, QStringLiteral("2.5"));
    EXPECT_EQ(text(), "12,5");
}

const InsertionCase kInsertionCases[] = {
    {"ContextMenuPaste", pasteFromContextMenu},
    {"ShiftInsert", pasteWithShiftInsert},
    {"DragAndDrop", dropOnTheEnd},
};

// Gives each case a readable suffix such as ShiftInsert in place of an index. Test names allow no
// blanks, so the names in the table are single words.
std::string insertionName(const testing::TestParamInfo<InsertionCase> &info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Ways, KEditInsertionTest, testing::ValuesIn(kInsertionCases), insertionName);

// An input method's commit string bypasses the key handling; the filter still holds.
TEST_F(KEditTest, InputMethodCommitsPassTheNumberFilter)
{
    makeNumber(TTypeEdit::teCurrency);
    enter();
    type(QStringLiteral("1"));
    commitFromInputMethod(*edit, QStringLiteral("č"));
    EXPECT_EQ(text(), "1");
    // An accepted digit shows that the filter judges the committed text and does not simply block
    // input methods.
    commitFromInputMethod(*edit, QStringLiteral("2"));
    EXPECT_EQ(text(), "12");
}

TEST_F(KEditTest, StringFieldsPasteAnyText)
{
    enter();
    pasteFromContextMenu(*edit, QStringLiteral("Jan Novák; {x}"));
    EXPECT_EQ(text(), "Jan Novák; {x}");
}

struct CaretCase {
    TCursorEndField where;
    int caret;      // after entering "12345" by Tab with the caret left at 2
    bool selected;
};

class KEditCaretTest : public KEditTest, public testing::WithParamInterface<CaretCase> {};

// QLineEdit itself selects everything on entry by Tab, so the control has to undo that when
// AutoSelect is off. The caret is placed at 2 before entry, which tells cfPosition apart from the
// two ends.
TEST_P(KEditCaretTest, WithoutAutoSelectTheCaretGoesByCursorEndField)
{
    edit->setText(QStringLiteral("12345"));
    edit->setCursorPosition(2);
    edit->setAutoSelect(false);
    edit->setCursorEndField(GetParam().where);
    enter();
    EXPECT_EQ(edit->hasSelectedText(), GetParam().selected);
    EXPECT_EQ(edit->cursorPosition(), GetParam().caret);
}

const CaretCase kCaretCases[] = {
    {TCursorEndField::cfBegin, 0, false},
    {TCursorEndField::cfEnd, 5, false},
    {TCursorEndField::cfPosition, 2, false},
};

INSTANTIATE_TEST_SUITE_P(Modes, KEditCaretTest, testing::ValuesIn(kCaretCases));

TEST_F(KEditTest, AutoSelectSelectsTheWholeTextUnlessEnteredByMouse)
{
    edit->setText(QStringLiteral("12345"));
    enter();
    EXPECT_EQ(edit->selectedText().toStdString(), "12345");
    leave();
    edit->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    EXPECT_FALSE(edit->hasSelectedText());
}

TEST_F(KEditTest, TypeChangeOnTextThatIsNoNumberClearsIt)
{
    edit->setText(QStringLiteral("abc"));
    // Called directly and not through makeNumber, which asserts success. The error carries the old
    // text, because the field is already cleared when the caller sees it.
    const auto applied = edit->setEditType(TTypeEdit::teFloat);
    ASSERT_FALSE(applied.has_value());
    EXPECT_EQ(applied.error().toStdString(), "'abc' není platné číslo");
    EXPECT_EQ(text(), "");
}

TEST_F(KEditTest, CaseModes)
{
    edit->setCaseMode(TCaseMode::cmProperCase);
    enter();
    // Proper case raises the first letter and each letter after a blank, judged as the text grows
    // key by key. The field is cleared between modes because the mode is tested on newly typed
    // letters.
    type(QStringLiteral("jan novak"));
    EXPECT_EQ(text(), "Jan Novak");
    edit->clear();
    edit->setCaseMode(TCaseMode::cmUpperCase);
    type(QStringLiteral("abc"));
    EXPECT_EQ(text(), "ABC");
    edit->clear();
    edit->setCaseMode(TCaseMode::cmLowerCase);
    type(QStringLiteral("XyZ"));
    EXPECT_EQ(text(), "xyz");
}

TEST_F(KEditTest, RequiredEmptyFieldKeepsTheFocus)
{
    edit->setRequired(true);
    enter();
    leave();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Zadání položky je povinné !");
    EXPECT_TRUE(edit->hasFocus());
}

// Two blanks satisfy the required check, and the number check is skipped as well, so the exit
// completes and the text is not reformatted.
TEST_F(KEditTest, RequiredFieldWithBlanksIsNotEmpty)
{
    edit->setRequired(true);
    makeNumber(TTypeEdit::teCurrency);
    int exits = 0;
    edit->setOnExit([&exits](TKEdit &) { ++exits; });
    enter();
    edit->setText(QStringLiteral("  "));
    leave();
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(text(), "  "); // the check is skipped for a blank text
    EXPECT_EQ(exits, 1);
}

TEST_F(KEditTest, EnterIsDiscardedAndArrowsMoveTheFocus)
{
    enter();
    type(QStringLiteral("ab"));
    pressKey(edit, Qt::Key_Return);
    EXPECT_EQ(text(), "ab");
    EXPECT_TRUE(edit->hasFocus());
    pressKey(edit, Qt::Key_Down);
    QApplication::processEvents();
    EXPECT_TRUE(other->hasFocus());
    pressKey(other, Qt::Key_Up);
    QApplication::processEvents();
    EXPECT_TRUE(edit->hasFocus());
}

// Digit groups and currency exist only in the painted text; the stored text stays 1234567,50.
// ncCurrLeft puts the currency directly before the number, ncCurr_Left puts a blank between.
TEST_F(KEditTest, PaintedTextGroupsDigitsWithTheCurrency)
{
    makeNumber(TTypeEdit::teCurrency);
    edit->setText(QStringLiteral("1234567,50"));
    EXPECT_EQ(edit->paintedText().toStdString(), "1 234 567,50 Kč");
    edit->Number().setCurrPosition(TCurrencyPos::ncCurrLeft);
    EXPECT_EQ(edit->paintedText().toStdString(), "Kč1 234 567,50");
    edit->Number().setCurrPosition(TCurrencyPos::ncCurr_Left);
    EXPECT_EQ(edit->paintedText().toStdString(), "Kč 1 234 567,50");
    edit->setEchoMode(QLineEdit::Password);
    EXPECT_FALSE(edit->paintedText().contains(u'1'));
    edit->clear();
    EXPECT_EQ(edit->paintedText().toStdString(), ""); // no currency without a number
}

TEST_F(KEditTest, InnerButtonShowsWhileFocusedAndRunsTheHandler)
{
    int clicks = 0;
    edit->setOnClickButton([&clicks](TKEdit &) { ++clicks; });
    edit->setButtonCaption(QStringLiteral("..."));
    // The button exists only while the field has the focus: the pointer is null before entry and
    // null again after exit, so it must be fetched anew each time and not kept.
    EXPECT_EQ(edit->button(), nullptr);
    enter();
    ASSERT_NE(edit->button(), nullptr);
    EXPECT_TRUE(edit->ButtonVisible());
    EXPECT_EQ(edit->button()->text().toStdString(), "...");
    EXPECT_EQ(edit->button()->width(), 15);
    edit->button()->click();
    EXPECT_EQ(clicks, 1);
    edit->setButtonShortCut(QKeySequence(Qt::Key_F4));
    pressKey(edit, Qt::Key_F4);
    EXPECT_EQ(clicks, 2);
    leave();
    EXPECT_EQ(edit->button(), nullptr);
    EXPECT_FALSE(edit->ButtonVisible());
}

TEST_F(KEditTest, TextChangesClearTheValueAndFireOnChange)
{
    int changes = 0;
    edit->setOnChange([&changes](TKEdit &) { ++changes; });
    makeNumber(TTypeEdit::teFloat, 0, 50);
    // 80 is limited to 50 and does not count as a change. The two changes counted below come from
    // setText and clear, and clearing the text also sets the value to 0.
    edit->setValue(80);
    EXPECT_EQ(edit->Value(), 50);
    edit->setText(QStringLiteral("1"));
    edit->clear();
    EXPECT_EQ(edit->Value(), 0);
    EXPECT_EQ(changes, 2);
}

} // namespace
} // namespace zuna
