// The program's own edit control.
#include "ui/k_edit.h"

#include "ui/application_title.h"
#include "ui/message_box_title.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionFrame>

#include <algorithm>

namespace zuna {

namespace {

constexpr int kMinButtonWidth = 15;

// Both characters count whatever the locale; handleCharacter() turns the typed one into the
// field's own separator.
bool isSeparator(QChar ch)
{
    return ch == u',' || ch == u'.';
}

// Keys left to QLineEdit. They are tested ahead of the modifier check in handleCharacter(), so
// Ctrl+Left still moves by words in a number field, where other Ctrl combinations are swallowed.
bool isEditingKey(int key)
{
    switch (key) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
    case Qt::Key_Insert:
        return true;
    default:
        return false;
    }
}

// Switching windows or opening a popup menu does not count as leaving the field: no check, no exit
// event, and the colours stay.
bool leavesWindowOnly(Qt::FocusReason reason)
{
    return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
}

QChar systemDecimalSeparator()
{
    // Qt gives the separator as a string; its first character is used, or a comma if there is
    // none.
    const QString point = QLocale().decimalPoint();
    return point.isEmpty() ? QChar(u',') : point.front();
}

// The last guard of a number field: whatever reaches the text (an input method's commit, a
// path the control does not intercept) must obey the typing rules, or the change is undone.
class NumberFilter final : public QValidator {
  public:
    // The edit is the parent and so deletes the filter, which keeps the reference valid for the
    // filter's whole life.
    explicit NumberFilter(TKEdit &edit) : QValidator(&edit), m_edit(edit) {}

    State validate(QString &input, int &) const override
    {
        // Invalid makes QLineEdit undo the change. A text that obeys the typing rules but does not
        // read as a number yet is Intermediate, which Qt lets stand while typing goes on.
        if (!m_edit.acceptsNumberText(input))
            return Invalid;
        return readNumber(input, m_edit.Number().CharComma) ? Acceptable : Intermediate;
    }

  private:
    TKEdit &m_edit;
};

} // namespace

TKEdit::TKEdit(QWidget *parent) : QLineEdit(parent)
{
    setFrame(false);
    QFont font10 = font();
    font10.setPointSize(10);
    setFont(font10);
    m_buttonFont = font10;
    m_buttonFont.setBold(false);
    setColorOnDisabled(palette().color(QPalette::Button));
    // textChanged also fires for texts set by the program, unlike textEdited, so the change
    // handler hears of both.
    connect(this, &QLineEdit::textChanged, this, &TKEdit::onTextChanged);
}

TKEdit::~TKEdit() = default;

// Fails when the text already in the field is no number for the new type; the type stays set and
// the text is cleared.
std::expected<void, QString> TKEdit::setEditType(TTypeEdit type)
{
    m_typeEdit = type;
    return ApplyEditType();
}

std::expected<void, QString> TKEdit::Loaded()
{
    if (!isEnabled())
        setColor(m_disabledColor);
    return ApplyEditType();
}

// Settings come first, then the filter built from them, then the validator that reads the filter,
// and last the present text is brought into line. The error carries a message for the caller to
// show.
std::expected<void, QString> TKEdit::ApplyEditType()
{
    if (!isNumberMode()) {
        m_number.setValid(false);
        setValidator(nullptr);
        return {};
    }
    m_number.setEditType(m_typeEdit);
    setAlignment((m_number.RightAlignment() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    m_number.CharComma = systemDecimalSeparator();
    // At least as many decimals are shown as may be entered.
    if (m_number.DecimalShow() < m_number.Decimal())
        m_number.setDecimalShow(m_number.Decimal());
    buildFilter();
    // Made once and used again on later calls; setValidator(nullptr) detaches it without deleting
    // it.
    if (!m_numberFilter)
        m_numberFilter = new NumberFilter(*this);
    setValidator(m_numberFilter);

    if (m_typeEdit == TTypeEdit::teInteger) {
        QString digits;
        // Keeps the whole part: "1 234,56" becomes "1234", since the space is not in the filter
        // and the comma ends the loop.
        for (const QChar ch : text()) {
            if (isSeparator(ch))
                break;
            if (m_number.Filtr.contains(ch))
                digits += ch;
        }
        setText(digits);
    }
    // Copied before clear(), because the message quotes the refused text.
    const QString current = text();
    if (current.isEmpty() || readNumber(current, m_number.CharComma))
        return {};
    clear();
    return std::unexpected(QString::fromUtf8("'%1' není platné číslo").arg(current));
}

void TKEdit::buildFilter()
{
    QString filter = QStringLiteral("0123456789");
    const bool decimals = m_typeEdit == TTypeEdit::teCurrency || m_typeEdit == TTypeEdit::teFloat;
    // Both separators are allowed, so that either key can be typed; without decimals neither is.
    if (decimals && m_number.Decimal() > 0)
        filter += QStringLiteral(",.");
    // The minus is left out when both bounds are positive. With bounds 0 and 100 it can still be
    // typed, and the range check on leaving the field refuses the number.
    if (!(m_number.ValueMin() > 0 && m_number.ValueMax() > 0))
        filter += u'-';
    m_number.Filtr = filter;
}

void TKEdit::setColorOnDisabled(const QColor &color)
{
    // Kept besides the palette because Loaded() also applies it to a field that starts out
    // disabled.
    m_disabledColor = color;
    QPalette pal = palette();
    pal.setColor(QPalette::Disabled, QPalette::Base, color);
    setPalette(pal);
}

QColor TKEdit::color() const
{
    return palette().color(QPalette::Active, QPalette::Base);
}

void TKEdit::setColor(const QColor &color)
{
    QPalette pal = palette();
    // Active and Inactive change together, so the field keeps its colour when its window loses
    // activation; the disabled colour is left alone.
    pal.setColor(QPalette::Active, QPalette::Base, color);
    pal.setColor(QPalette::Inactive, QPalette::Base, color);
    setPalette(pal);
}

void TKEdit::setValue(double value)
{
    // A maximum of 0 means no upper limit. With a maximum of 100, 150 is stored as 100. The text
    // is not touched, nor is the minimum applied here.
    const double max = m_number.ValueMax();
    m_value = (max != 0 && value > max) ? max : value;
}

void TKEdit::onTextChanged(const QString &text)
{
    // Any other text leaves the value as it was until CheckValue() reads it, so a change handler
    // can see the new text beside the old value.
    if (text.isEmpty())
        m_value = 0;
    if (m_onChange)
        m_onChange(*this);
}

// ---- keys -------------------------------------------------------------------------------

void TKEdit::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // Arrow keys of the numeric keypad carry KeypadModifier, which must not make them count as
    // modified.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (m_keyLikeTab.keyDownUp && plain && (key == Qt::Key_Down || key == Qt::Key_Up)) {
        key == Qt::Key_Down ? focusNextChild() : focusPreviousChild();
        event->accept();
        return;
    }
    // The shortcut works while the button exists, which for a field with a click handler is
    // normally while it has the focus.
    if (m_button && !m_shortCuts.isEmpty() && QKeySequence(event->keyCombination()) == m_shortCuts) {
        ClickButton();
        event->accept();
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (m_keyLikeTab.keyEnter) {
            event->accept(); // left to the form, which moves the focus
            return;
        }
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (handleCharacter(event))
        return;
    QLineEdit::keyPressEvent(event);
}

// Typed characters: the number filter, the separator and minus rules and the case modes.
// True when the key was handled here.
bool TKEdit::handleCharacter(QKeyEvent *event)
{
    const int key = event->key();
    if (isNumberMode() && event->matches(QKeySequence::Paste) && !(event->modifiers() & Qt::ControlModifier)) {
        pasteFiltered(QClipboard::Clipboard); // Shift+Insert; Ctrl+V stays refused below
        event->accept();
        return true;
    }
    // Returning false lets QLineEdit do the deletion, after the text before it has been noted for
    // a possible return.
    if (isNumberMode() && key == Qt::Key_Backspace) {
        rememberPrevious();
        return false;
    }
    if (isEditingKey(key))
        return false;
    const bool commandKey = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (isNumberMode() && commandKey) {
        event->accept(); // no clipboard shortcuts in number fields
        return true;
    }
    const QString typed = event->text();
    // Keys without text and characters of more than one UTF-16 unit go to QLineEdit; in a number
    // field the validator still judges the result.
    if (typed.size() != 1 || commandKey)
        return false;
    const QChar original = typed.front();
    if (original.category() == QChar::Other_Control) {
        if (!isNumberMode())
            return false;
        event->accept();
        return true;
    }

    // Noted before the insertion, so that a refused number can go back to the text before the last
    // key.
    rememberPrevious();
    QChar ch = original;
    if (isNumberMode()) {
        const QChar otherSeparator = m_number.CharComma == u',' ? QChar(u'.') : QChar(u',');
        // With a comma as the field's separator a typed point is inserted as a comma, which makes
        // the keypad's point usable.
        if (m_number.Filtr.contains(ch) && ch == otherSeparator)
            ch = m_number.CharComma;
        if (!m_number.Filtr.contains(original) || !acceptsNumberCharacter(ch)) {
            event->accept();
            return true;
        }
    }
    // insert() replaces the selection and runs the validator, so a character accepted above can
    // still be undone.
    insert(QString(caseConverted(ch)));
    event->accept();
    return true;
}

bool TKEdit::acceptsNumberCharacter(QChar ch) const
{
    int caret = 0;
    const QString rest = textOutsideSelection(&caret);
    const bool hasSeparator = rest.contains(u',') || rest.contains(u'.') || rest.contains(m_number.CharComma);
    // One separator at most, and none in front of a minus: with the caret at the start of "-5" it
    // is refused.
    if (isSeparator(ch) || ch == m_number.CharComma)
        return !hasSeparator && !(caret == 0 && rest.contains(u'-'));
    // Judged without the selection: with "-12" fully selected a minus is accepted, because it
    // replaces the old one.
    if (ch == u'-')
        return !rest.contains(u'-') && caret == 0;
    // Digits pass even in front of a minus. The "1-5" that would result is undone by the validator
    // through acceptsNumberText().
    return true;
}

void TKEdit::rememberPrevious()
{
    m_prevText = text();
    m_prevValue = m_value;
    m_prevPos = cursorPosition();
}

// The typing rules applied to a whole text. With decimals allowed, "-12,5" passes, "1-2" fails on
// the place of the minus and "1,2.3" on its second separator. An empty text passes.
bool TKEdit::acceptsNumberText(const QString &text) const
{
    if (!isNumberMode())
        return true;
    int separators = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (!m_number.Filtr.contains(ch) && ch != m_number.CharComma)
            return false;
        if (ch == u'-' && i != 0)
            return false;
        if ((isSeparator(ch) || ch == m_number.CharComma) && ++separators > 1)
            return false;
    }
    return true;
}

QChar TKEdit::caseConverted(QChar ch) const
{
    switch (m_caseMode) {
    case TCaseMode::cmUpperCase:
        return ch.toUpper();
    case TCaseMode::cmLowerCase:
        return ch.toLower();
    case TCaseMode::cmProperCase: {
        int caret = 0;
        const QString rest = textOutsideSelection(&caret);
        // Upper case at the start and behind a space; other letters stay as typed. The caret test
        // comes first, so the index is never -1.
        return (caret == 0 || rest.at(caret - 1) == u' ') ? ch.toUpper() : ch;
    }
    case TCaseMode::cmNormal:
        break;
    }
    return ch;
}

// The text as it is once the selection is replaced, and where the caret then stands.
QString TKEdit::textOutsideSelection(int *caret) const
{
    QString rest = text();
    if (!hasSelectedText()) {
        *caret = cursorPosition();
        return rest;
    }
    *caret = selectionStart();
    // In "12,5" with ",5" selected this leaves "12" and caret 2, so a new separator is judged as
    // the first one.
    rest.remove(selectionStart(), selectedText().size());
    return rest;
}

// ---- focus ------------------------------------------------------------------------------

void TKEdit::focusInEvent(QFocusEvent *event)
{
    if (m_focused) { // back from another window: nothing was left
        QLineEdit::focusInEvent(event);
        return;
    }
    m_focused = true;
    if (m_colorOnFocusActive) {
        // Saved on entry and put back by focusOutEvent(), so a colour set while the field has the
        // focus is lost on leaving.
        m_onNotFocusColor = color();
        setColor(m_onFocusColor);
    }
    const bool right = isNumberMode() && m_number.RightAlignment();
    setAlignment((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    // Done before the base class handles the event, so that its selection covers the shortened
    // text.
    if (isNumberMode())
        cutDecimalsForEditing();
    // Entering by Tab makes the base class select everything and move the caret; the last branch
    // below restores it from here.
    const int caret = cursorPosition();
    QLineEdit::focusInEvent(event); // selects the whole text when entered by Tab

    if (m_autoSelect) {
        // A click is about to place the caret itself, so the text is not selected then.
        if (event->reason() != Qt::MouseFocusReason)
            selectAll();
    } else if (m_cursorEndField == TCursorEndField::cfBegin) {
        setCursorPosition(0);
    } else if (m_cursorEndField == TCursorEndField::cfEnd) {
        end(false);
    } else {
        setCursorPosition(caret);
    }
    if (m_onClickBtn)
        showButton();
    update();
}

void TKEdit::cutDecimalsForEditing()
{
    const QString current = text();
    const qsizetype at = current.indexOf(m_number.CharComma);
    if (at < 0)
        return;
    const int decimals = m_number.Decimal();
    // Cuts without rounding: with 2 decimals "12,3456" has its comma at 2 and keeps 5 characters,
    // "12,34". With no decimals the comma goes too.
    const QString cut = decimals == 0 ? current.left(at) : current.left(at + 1 + decimals);
    if (cut != current)
        setText(cut);
}

void TKEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    if (leavesWindowOnly(event->reason()) || !m_focused)
        return;
    // Cleared ahead of the checks, so that a setFocus() below goes through the full focusInEvent()
    // again, with colour and button.
    m_focused = false;
    if (m_onClickBtn)
        hideButton();
    if (m_colorOnFocusActive)
        setColor(m_onNotFocusColor);
    update();

    // The focus is taken back before the message appears, and the exit event is not raised.
    if (m_required && text().isEmpty()) {
        setFocus(Qt::OtherFocusReason);
        report(QString::fromUtf8("Zadání položky je povinné !"));
        return;
    }
    // A refused number still ends in the exit event; an unreadable text stops before it.
    if (!text().trimmed().isEmpty() && CheckValue() == CheckOutcome::Unreadable)
        return;
    if (m_onExit)
        m_onExit(*this);
}

// Formats the text, stores text and value, then tests the range. Outside number mode there is
// nothing to check. The result tells focusOutEvent() whether the exit event may follow.
CheckOutcome TKEdit::CheckValue()
{
    if (!isNumberMode())
        return CheckOutcome::Accepted;
    const QChar comma = m_number.CharComma;
    QString raw = text();
    // Spaces may be there as digit grouping and would get in the way of reading the number.
    raw.remove(u' ');
    const std::optional<QString> formatted = FormatNumberText(raw, comma, m_number.Decimal(), m_number.DecimalShow());
    if (!formatted) {
        reportUnreadable(QString::fromUtf8("'%1' není platné číslo").arg(text()));
        return CheckOutcome::Unreadable;
    }
    const std::optional<double> read = readNumber(*formatted, comma);
    if (!read) { // digits beyond the range of a double
        reportUnreadable(QString::fromUtf8("'%1' není platné číslo").arg(text()));
        return CheckOutcome::Unreadable;
    }
    setText(*formatted);
    setValue(*read);
    // Without this flag the number is accepted without looking at the bounds.
    if (!m_number.Valid())
        return CheckOutcome::Accepted;

    QString filtered;
    for (const QChar ch : *formatted) {
        if (m_number.Filtr.contains(ch))
            filtered += ch;
    }
    const std::optional<double> number = readNumber(filtered, comma);
    const double max = m_number.ValueMax();
    const double min = m_number.ValueMin();
    // Two non-zero bounds in the wrong order switch the range check off. A single 0 still counts
    // as a bound when the other one gives it sense: with -10 and 0 the number 5 is too large, with
    // 0 and 100 the number -1 is too small. Two zeros mean no limits.
    const bool boundsChecked = !(max != 0 && min != 0 && min > max);
    QString error;
    if (!number)
        error =
            QString::fromUtf8("Zadaná číselná hodnota \"%%\" není číslo !").replace(QStringLiteral("%%"), *formatted);
    else if (boundsChecked && (max != 0 || min < 0) && *number > max)
        error = QString::fromUtf8("Maximální číselná hodnota je \"") + shortestNumber(max, comma) + u'"';
    else if (boundsChecked && (min != 0 || max > 0) && *number < min)
        error = QString::fromUtf8("Minimální číselná hodnota je \"") + shortestNumber(min, comma) + u'"';
    if (error.isEmpty())
        return CheckOutcome::Accepted;
    // The text is restored last, because regaining the focus may cut decimals and move the caret.
    // With a maximum of 100, typing 1, 2, 5 ends in a refusal and the field goes back to "12".
    setFocus(Qt::OtherFocusReason);
    report(error);
    returnFocusWithPreviousText();
    return CheckOutcome::Refused;
}

void TKEdit::report(const QString &message)
{
    // An error handler takes the place of the message box.
    if (m_errorOccur) {
        m_errorOccur(*this, message);
        return;
    }
    showBox(QMessageBox::Warning, message);
}

void TKEdit::showBox(QMessageBox::Icon icon, const QString &message)
{
    QMessageBox box(icon, applicationTitle(), message, QMessageBox::Ok, this);
    keepTitleVisible(box);
    box.exec();
}

// A text that is no number (pasted or set by the program) is an error of the application,
// not of the entry rules: it bypasses OnError.
void TKEdit::reportUnreadable(const QString &message)
{
    showBox(QMessageBox::Critical, message);
}

void TKEdit::returnFocusWithPreviousText()
{
    // setText() moves the caret to the end, so the position must be set after it.
    setText(m_prevText);
    setCursorPosition(m_prevPos);
    deselect();
}

// ---- painting ---------------------------------------------------------------------------

QString TKEdit::paintedText() const
{
    // Works on a copy for display; text() keeps the plain number without grouping and currency.
    QString shown = text();
    if (isNumberMode()) {
        shown =
            GroupDigits(shown, m_number.CharComma, m_number.DecimalShow(), m_number.NumberCount(), m_number.Space());
        const QString currency = m_number.CurrText();
        if (!shown.isEmpty() && m_number.CurrTextShow() && !currency.isEmpty()) {
            // The names with an underscore put a space between number and currency: "5 Kč" against
            // "5Kč".
            switch (m_number.CurrPosition()) {
            case TCurrencyPos::ncCurr_Right:
                shown = shown + u' ' + currency;
                break;
            case TCurrencyPos::ncCurr_Left:
                shown = currency + u' ' + shown;
                break;
            case TCurrencyPos::ncCurrRight:
                shown = shown + currency;
                break;
            case TCurrencyPos::ncCurrLeft:
                shown = currency + shown;
                break;
            }
        }
    }
    if (echoMode() == QLineEdit::Normal)
        return shown;
    if (echoMode() == QLineEdit::NoEcho)
        return {};
    const QChar mask(style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, this));
    // The mask covers the finished text, so grouping and currency count in its length: "5 Kč"
    // shows four mask characters.
    return QString(shown.size(), mask);
}

void TKEdit::paintEvent(QPaintEvent *event)
{
    const bool left = (alignment() & Qt::AlignHorizontal_Mask) == Qt::AlignLeft;
    // With the focus the plain text is edited and QLineEdit paints it with caret and selection.
    // The painting below serves number fields and texts not aligned left while the focus is
    // elsewhere.
    if (m_focused || (!isNumberMode() && left)) {
        QLineEdit::paintEvent(event);
        return;
    }
    QPainter painter(this);
    QStyleOptionFrame option;
    initStyleOption(&option);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);
    QRect area = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    // The text margins hold the room for the inner button, so the text does not run beneath it.
    area = area.marginsRemoved(textMargins()).adjusted(2, 0, -3, 0);
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    painter.setPen(palette().color(group, QPalette::Text));
    painter.setFont(font());
    painter.drawText(area, static_cast<int>((alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter),
                     paintedText());
}

// ---- inner button -----------------------------------------------------------------------

void TKEdit::ClickButton()
{
    // The button itself refuses the focus, so the field takes it before the handler runs, also
    // when the button was shown without it.
    setFocus(Qt::OtherFocusReason);
    if (m_onClickBtn)
        m_onClickBtn(*this);
    update();
}

void TKEdit::setButtonVisible(bool visible)
{
    visible ? showButton() : hideButton();
}

void TKEdit::showButton()
{
    if (!m_button) {
        m_button = new QPushButton(m_buttonCaption, this);
        m_button->setObjectName(QStringLiteral("FButton"));
        m_button->setCursor(Qt::PointingHandCursor);
        // If the button took the focus on a click, focusOutEvent() would hide it and run the
        // checks before the click was handled.
        m_button->setFocusPolicy(Qt::NoFocus);
        m_button->setFont(m_buttonFont);
        connect(m_button, &QPushButton::clicked, this, &TKEdit::ClickButton);
        // Qt does not show a child by itself when it is added to a parent that is already visible.
        m_button->show();
    }
    m_buttonVisible = true;
    placeButton();
}

// The button is destroyed, not just hidden. Caption, font and width live in members of the field,
// and showButton() builds a new one from them.
void TKEdit::hideButton()
{
    delete m_button;
    m_buttonVisible = false;
    placeButton();
}

void TKEdit::placeButton()
{
    if (!m_button) {
        setTextMargins(0, 0, 0, 0);
        return;
    }
    // The inner max keeps the upper limit from falling below the lower one, which std::clamp
    // requires. In a field 120 wide a width of 200 becomes 120; in one 10 wide the result is 15.
    const int width = std::clamp(m_buttonWidth, kMinButtonWidth, std::max(kMinButtonWidth, this->width()));
    // A frame takes two pixels on each side, so the button is set inside it.
    if (hasFrame())
        m_button->setGeometry(this->width() - width - 2, 2, width, height() - 4);
    else
        m_button->setGeometry(this->width() - width, 0, width, height());
    setTextMargins(0, 0, width + 2, 0);
}

void TKEdit::setButtonWidth(int width)
{
    m_buttonWidth = width;
    placeButton();
}

void TKEdit::setButtonCaption(const QString &caption)
{
    m_buttonCaption = caption;
    if (m_button)
        m_button->setText(caption);
}

QFont TKEdit::ButtonFont() const
{
    return m_button ? m_button->font() : font();
}

void TKEdit::setButtonFont(const QFont &font)
{
    m_buttonFont = font;
    if (m_button)
        m_button->setFont(font);
}

void TKEdit::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    // The button's place is computed from the field's size and has to follow each change of it.
    placeButton();
}

} // namespace zuna
