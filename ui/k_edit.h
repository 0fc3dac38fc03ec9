// The program's own single-line edit: plain text or currency, decimal and whole numbers
// with key filters, normalising on exit, grouped painting and an optional inner button.
//
// Choices where the behaviour was open:
// - An empty integer part (",5", "-,5", a lone "-") reads as 0 when the field is left:
//   ",5" becomes "0,50" and a lone "-" becomes "0,00".
// - The minus sign stands outside the digit groups: -1234,00 paints as -1 234,00.
// - With ValueMin above ValueMax (both set) the bounds are not checked; the number-form
//   check stays.
// - An unfocused string field of right or centred alignment paints its plain text (no
//   digit groups, no currency text) at its alignment.
// Every way of inserting text into a number field (typing, the context menu's Paste,
// Shift+Insert, middle-click paste, drag and drop, input methods) passes the same filter:
// the typed-character rules applied to the whole inserted text, the other separator taken
// as the system's one. A text that breaks them is refused whole. A number beyond the range
// of a double is refused on exit like any other text that is not a number.
// Beyond that: a decimal part cut away is always cut whole (not only its first 10
// characters), and the separator and minus rules look at the text as it will be after the
// typed character replaces the selection.
#pragma once

#include "ui/number_text.h"

#include <QClipboard>
#include <QColor>
#include <QKeySequence>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QValidator>

#include <expected>
#include <functional>

namespace zuna {

enum class TTypeEdit { teCurrency, teFloat, teInteger, teString };
enum class TCaseMode { cmNormal, cmProperCase, cmLowerCase, cmUpperCase };
enum class TCursorEndField { cfPosition, cfBegin, cfEnd };
enum class TCurrencyPos { ncCurr_Right, ncCurr_Left, ncCurrRight, ncCurrLeft };

// What CheckValue found: a number it took, one it refused (the previous text is back and
// the exit goes on), or a text it cannot read (reported as an error; the exit stops there).
enum class CheckOutcome { Accepted, Refused, Unreadable };

// Set of keys that act like Tab.
struct TKeyLikeTab {
    bool keyEnter = true;
    bool keyDownUp = true;
};

class TKEdit;
using TErrorOccur = std::function<void(TKEdit &sender, const QString &message)>;

// The number settings of one edit (its Number property).
class TNumberEdit {
  public:
    QString Filtr;          // characters that may be typed in a number mode
    QChar CharComma = u','; // the decimal separator of the system's number format

    bool Valid() const { return m_valid; }
    void setValid(bool valid) { m_valid = valid; }
    int Decimal() const { return m_editType == TTypeEdit::teInteger ? 0 : m_decimal; }
    void setDecimal(int decimal) { m_decimal = decimal; }
    int DecimalShow() const { return m_editType == TTypeEdit::teInteger ? 0 : m_decimalShow; }
    void setDecimalShow(int decimalShow) { m_decimalShow = decimalShow; }
    double ValueMax() const { return m_valueMax; }
    void setValueMax(double value) { m_valueMax = value; }
    double ValueMin() const { return m_valueMin; }
    void setValueMin(double value) { m_valueMin = value; }
    TCurrencyPos CurrPosition() const { return m_currPosition; }
    void setCurrPosition(TCurrencyPos position) { m_currPosition = position; }
    QString CurrText() const { return m_currText; }
    void setCurrText(const QString &text) { m_currText = text; }
    bool CurrTextShow() const { return m_currTextShow; }
    void setCurrTextShow(bool show) { m_currTextShow = show; }
    int NumberCount() const { return m_numberCount; }
    void setNumberCount(int count) { m_numberCount = count; }
    QChar Space() const { return m_space; }
    void setSpace(QChar space) { m_space = space; }
    bool RightAlignment() const { return m_rightAlignment; }
    void setRightAlignment(bool right) { m_rightAlignment = right; }
    TTypeEdit EditType() const { return m_editType; }
    void setEditType(TTypeEdit type) { m_editType = type; }

  private:
    bool m_valid = false;
    int m_decimal = 2;
    int m_decimalShow = 2;
    double m_valueMax = 0;
    double m_valueMin = 0;
    TCurrencyPos m_currPosition = TCurrencyPos::ncCurr_Right;
    QString m_currText = QString::fromUtf8("Kč");
    bool m_currTextShow = true;
    int m_numberCount = 3;
    QChar m_space = u' ';
    bool m_rightAlignment = true;
    TTypeEdit m_editType = TTypeEdit::teString;
};

class TKEdit : public QLineEdit {
    Q_OBJECT

  public:
    explicit TKEdit(QWidget *parent = nullptr);
    ~TKEdit() override;

    TTypeEdit EditType() const { return m_typeEdit; }
    // Applies the type; a text that is not a number is cleared and its error returned.
    std::expected<void, QString> setEditType(TTypeEdit type);
    TNumberEdit &Number() { return m_number; }
    const TNumberEdit &Number() const { return m_number; }
    // Applies the number settings after they were changed (the end of loading).
    std::expected<void, QString> Loaded();

    bool AutoSelect() const { return m_autoSelect; }
    void setAutoSelect(bool autoSelect) { m_autoSelect = autoSelect; }
    TCursorEndField CursorEndField() const { return m_cursorEndField; }
    void setCursorEndField(TCursorEndField where) { m_cursorEndField = where; }
    TCaseMode CaseMode() const { return m_caseMode; }
    void setCaseMode(TCaseMode mode) { m_caseMode = mode; }
    QColor ColorOnDisabled() const { return m_disabledColor; }
    void setColorOnDisabled(const QColor &color);
    QColor ColorOnFocus() const { return m_onFocusColor; }
    void setColorOnFocus(const QColor &color) { m_onFocusColor = color; }
    bool ColorOnFocusActive() const { return m_colorOnFocusActive; }
    void setColorOnFocusActive(bool active) { m_colorOnFocusActive = active; }
    TKeyLikeTab KeyLikeTab() const { return m_keyLikeTab; }
    void setKeyLikeTab(TKeyLikeTab keys) { m_keyLikeTab = keys; }
    bool Required() const { return m_required; }
    void setRequired(bool required) { m_required = required; }
    // The background colour (the control's Color).
    QColor color() const;
    void setColor(const QColor &color);

    double Value() const { return m_value; }
    void setValue(double value);

    void setOnError(TErrorOccur handler) { m_errorOccur = std::move(handler); }
    void setOnChange(std::function<void(TKEdit &)> handler) { m_onChange = std::move(handler); }
    void setOnExit(std::function<void(TKEdit &)> handler) { m_onExit = std::move(handler); }
    void setOnClickButton(std::function<void(TKEdit &)> handler) { m_onClickBtn = std::move(handler); }

    QString ButtonCaption() const { return m_buttonCaption; }
    void setButtonCaption(const QString &caption);
    QKeySequence ButtonShortCut() const { return m_shortCuts; }
    void setButtonShortCut(const QKeySequence &keys) { m_shortCuts = keys; }
    bool ButtonVisible() const { return m_buttonVisible; }
    void setButtonVisible(bool visible);
    int ButtonWidth() const { return m_buttonWidth; }
    void setButtonWidth(int width);
    QFont ButtonFont() const;
    void setButtonFont(const QFont &font);
    QPushButton *button() const { return m_button; }

    QString Version() const { return QStringLiteral("2.45"); }
    void setVersion(const QString &) {}

    // Focuses the control, then runs OnClickButton.
    void ClickButton();
    // Normalises and checks the number when the field is left.
    CheckOutcome CheckValue();
    // The text the control paints while unfocused.
    QString paintedText() const;
    bool isNumberMode() const { return m_typeEdit != TTypeEdit::teString; }
    // True when the text obeys the typing rules of the number modes (filter, one
    // separator, a minus only at the start); a string field takes any text.
    bool acceptsNumberText(const QString &text) const;
    // Inserts text at the caret (over the selection) through the number filter; false
    // when the filter refused it and nothing changed.
    bool insertFiltered(const QString &text);

  protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void dropEvent(QDropEvent *event) override;

  private:
    std::expected<void, QString> ApplyEditType();
    void buildFilter();
    bool handleCharacter(QKeyEvent *event);
    bool acceptsNumberCharacter(QChar ch) const;
    QChar caseConverted(QChar ch) const;
    void cutDecimalsForEditing();
    void report(const QString &message);
    void reportUnreadable(const QString &message);
    void showBox(QMessageBox::Icon icon, const QString &message);
    void returnFocusWithPreviousText();
    void onTextChanged(const QString &text);
    void placeButton();
    void showButton();
    void hideButton();
    QString textOutsideSelection(int *caret) const;
    QString withSystemSeparator(const QString &text) const;
    void pasteFiltered(QClipboard::Mode mode);
    void rememberPrevious();

    TTypeEdit m_typeEdit = TTypeEdit::teString;
    TNumberEdit m_number;
    bool m_focused = false;
    bool m_autoSelect = true;
    TCursorEndField m_cursorEndField = TCursorEndField::cfEnd;
    TCaseMode m_caseMode = TCaseMode::cmNormal;
    QColor m_disabledColor;
    QColor m_onFocusColor = QColor(198, 226, 255);
    QColor m_onNotFocusColor;
    bool m_colorOnFocusActive = true;
    TKeyLikeTab m_keyLikeTab;
    TErrorOccur m_errorOccur;
    bool m_required = false;
    double m_value = 0;
    std::function<void(TKEdit &)> m_onChange;
    std::function<void(TKEdit &)> m_onExit;
    std::function<void(TKEdit &)> m_onClickBtn;
    QString m_prevText;
    double m_prevValue = 0;
    int m_prevPos = 0;
    QPointer<QPushButton> m_button;
    QString m_buttonCaption = QString::fromUtf8("··");
    QKeySequence m_shortCuts;
    bool m_buttonVisible = false;
    int m_buttonWidth = 15;
    QFont m_buttonFont;
    QValidator *m_numberFilter = nullptr; // the number modes' filter, owned by the control
};

} // namespace zuna
