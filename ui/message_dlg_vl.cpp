// The program's own message box.
#include "ui/message_dlg_vl.h"

#include "ui/application_title.h"
#include "ui/message_box_title.h"
#include "ui/screen_placement.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace zuna {

namespace {

// Builds, lays out and runs a modal message box whose parts sit at pixel positions computed from
// the dialog font. CreateMessageDialogVl turns button ordinals into Tlacitko records, measures
// them, sizes the form and then places icon, text and buttons; MessageDlgPosHelpVl adds help data
// and a position and runs the box, and the MessageDlgVl overloads forward to it. The records in
// the form are the shared state: a push button carries its index into them, and pressButton reads
// the record to choose between help and closing. Rows of the table below are found by the ordinal
// of MsgDlgBtnVl, so their order must follow that enumeration, not the text entry numbers.
constexpr ButtonKindInfo kButtonKinds[] = {
    {"&Ano", 11, "Yes"},
    {"&Ne", 12, "No"},
    {"&OK", 13, "OK"},
    {"&Zpět", 14, "Cancel"},
    {"Zr&ušit", 15, "Abort"},
    {"&Retry", 16, "Retry"},
    {"&Ignoruj", 17, "Ignore"},
    {"&Vše", 18, "All"},
    {"Vše&m ne", 20, "NoAll"},
    {"Vš&em ano", 21, "YesAll"},
    {"&Help", 19, "Help"},
    {"&Nový", 22, "DalsiDoklad"},
    {"&Kartou", 23, "Kartou"},
    {"Rozúč&tování", 24, "Rozuctovani"},
    {"Uživatelské", 25, "Uzivatelske"},
    {"&Fakturu", 26, "Faktura"},
    {"&Dobropis", 27, "Dobropis"},
    {"&Řádky dokladu", 28, "Radky"},
    {"&Doplnění platby", 29, "Doplneni"},
};

constexpr int kIconSize = 32;

// Multiply, then divide with rounding, as the layout arithmetic is defined.
int mulDiv(int number, int numerator, int denominator)
{
    // The product is formed in double, so it cannot overflow int, and halves round away from zero:
    // 50 * 7 / 4 = 87.5 gives 88.
    return static_cast<int>(std::lround(static_cast<double>(number) * numerator / denominator));
}

QString dialogTitle(MsgDlgType type)
{
    switch (type) {
    case MsgDlgType::Warning:
        return QString::fromUtf8("Varování");
    case MsgDlgType::Error:
        return QString::fromUtf8("Chyba");
    case MsgDlgType::Information:
        return QString::fromUtf8("Informace");
    case MsgDlgType::Confirmation:
        return QString::fromUtf8("Potvrzení");
    case MsgDlgType::Custom:
        break;
    }
    // Custom leaves the switch by its break and takes the application's title instead of a fixed
    // word.
    return applicationTitle();
}

std::vector<Tlacitko> buttonRecords(const std::vector<int> &ordinals)
{
    // Ordinals without a table row are skipped, and the number in the name counts accepted
    // records, not input positions: {2, 99, 0} gives "OK1" and "Yes2".
    std::vector<Tlacitko> records;
    for (const int ordinal : ordinals) {
        const ButtonKindInfo *info = buttonKindInfo(ordinal);
        if (!info)
            continue;
        Tlacitko record;
        record.Typ = static_cast<MsgDlgBtnVl>(ordinal);
        record.CisloTlacitka = info->textEntry;
        record.Nazev = QString::fromLatin1(info->namePrefix) + QString::number(records.size() + 1);
        record.ModalResult = modalResultOf(record.Typ);
        records.push_back(record);
    }
    return records;
}

QString buttonCaption(const Tlacitko &button, const QString &userCaption)
{
    if (button.Typ == MsgDlgBtnVl::mbUziv && !userCaption.isEmpty())
        return userCaption;
    // The pointer is used unchecked because buttonRecords has already dropped kinds without a
    // table row; a record added by other means must keep to that rule.
    return QString::fromUtf8(buttonKindInfo(static_cast<int>(button.Typ))->caption);
}

} // namespace

std::optional<QStyle::StandardPixmap> messageIcon(MsgDlgType type)
{
    switch (type) {
    case MsgDlgType::Warning:
        return QStyle::SP_MessageBoxWarning;
    case MsgDlgType::Error:
        return QStyle::SP_MessageBoxCritical;
    case MsgDlgType::Information:
        return QStyle::SP_MessageBoxInformation;
    case MsgDlgType::Confirmation:
        return QStyle::SP_MessageBoxQuestion;
    case MsgDlgType::Custom:
        break;
    }
    return std::nullopt;
}

const ButtonKindInfo *buttonKindInfo(int ordinal)
{
    // Callers pass plain ints, so both ends are checked; the 19 rows make 0 to 18 the valid
    // ordinals.
    if (ordinal < 0 || ordinal >= static_cast<int>(std::size(kButtonKinds)))
        return nullptr;
    return &kButtonKinds[ordinal];
}

MessageLayoutMetrics messageLayoutMetrics(int cx, int cy)
{
    // Horizontal sizes are quarters of the average character width, vertical ones eighths of the
    // text height, so the layout grows with the font. With cx = 7 and cy = 16 the margins are 14
    // and 16, the spacings 18 and 20, a button is 28 high and at least 88 wide, and the gap
    // between buttons is 7.
    MessageLayoutMetrics m;
    m.horzMargin = mulDiv(8, cx, 4);
    m.vertMargin = mulDiv(8, cy, 8);
    m.horzSpacing = mulDiv(10, cx, 4);
    m.vertSpacing = mulDiv(10, cy, 8);
    m.buttonHeight = mulDiv(14, cy, 8);
    m.buttonSpacing = mulDiv(4, cx, 4);
    m.minButtonWidth = mulDiv(50, cx, 4);
    return m;
}

std::vector<int> buttonOrdinals(const std::vector<MsgDlgBtnVl> &buttons)
{
    std::vector<int> ordinals;
    ordinals.reserve(buttons.size());
    for (const MsgDlgBtnVl button : buttons)
        ordinals.push_back(static_cast<int>(button));
    return ordinals;
}

TMessageForm::TMessageForm(QWidget *parent) : QDialog(parent)
{
    // The font has to be in place before CreateMessageDialogVl measures anything, since the
    // metrics come from the form's font.
    setFont(QApplication::font("QMessageBox"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setLayoutDirection(QApplication::layoutDirection());
}

QPushButton *TMessageForm::buttonNamed(const QString &name) const
{
    return findChild<QPushButton *>(name, Qt::FindDirectChildrenOnly);
}

void TMessageForm::pressButton(int index)
{
    // at() throws std::out_of_range for a bad index; a negative one turns into a huge unsigned
    // value and is caught the same way.
    const Tlacitko &record = buttons.at(static_cast<std::size_t>(index));
    if (record.Typ == MsgDlgBtnVl::mbHelpVL) {
        // Returning before done() is what keeps the box open after Help; with no handler set the
        // click has no effect.
        if (onHelp)
            onHelp(helpContext, helpFile);
        return;
    }
    // A result of 0 does not close the box.
    if (record.ModalResult != 0)
        done(record.ModalResult);
}

void TMessageForm::keyPressEvent(QKeyEvent *event)
{
    // Plain Esc is taken here because QDialog would answer it with reject(), closing the box with
    // mrCancel even when it offers no cancel button.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            if (buttons[i].Typ == MsgDlgBtnVl::mbCancelVl) {
                pressButton(static_cast<int>(i));
                break;
            }
        }
        event->accept(); // without a cancel button Esc does nothing
        return;
    }
    QDialog::keyPressEvent(event);
}

// The window's close button: the box closes with "cancel".
void TMessageForm::reject()
{
    // QDialog::reject() would end with QDialog::Rejected, so done() is called directly to give
    // callers mrCancel.
    done(mrCancel);
}

std::unique_ptr<TMessageForm> CreateMessageDialogVl(const QString &Msg, MsgDlgType DlgType,
                                                    const std::vector<int> &Buttons, const QString &titleSuffix,
                                                    const QString &userCaption, bool noAccelerators)
{
    auto form = std::make_unique<TMessageForm>();
    form->buttons = buttonRecords(Buttons);
    const QFontMetrics metrics(form->font());
    // The average is taken over 52 letters and truncated: a total advance of 390 pixels gives 7.
    const int cx =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52;
    const int cy = metrics.height();
    const MessageLayoutMetrics m = messageLayoutMetrics(cx, cy);

    // The buttons share one width, that of the widest caption plus 8 pixels, but not less than the
    // minimum.
    int buttonWidth = m.minButtonWidth;
    for (Tlacitko &button : form->buttons) {
        if (button.Width == 0)
            button.Width = metrics.horizontalAdvance(buttonCaption(button, userCaption)) + 8;
        buttonWidth = std::max(buttonWidth, button.Width);
    }

    // The rectangle limits only the width, to half the screen; its height of 0 does not matter, as
    // the returned bounds grow downwards with the wrapped lines.
    const QRect textBounds =
        metrics.boundingRect(QRect(0, 0, screenGeometry().width() / 2, 0), Qt::TextWordWrap | Qt::TextExpandTabs, Msg);
    const std::optional<QStyle::StandardPixmap> icon = messageIcon(DlgType);
    const bool withIcon = icon.has_value();
    const int textWidth = textBounds.width();
    const int textHeight = textBounds.height();
    // With the sizes above, a text 200 wide beside an icon takes 200 + 18 + 32 = 250; the height
    // is at least the icon's, so a one-line text does not pull the buttons up into it.
    const int iconTextWidth = withIcon ? textWidth + m.horzSpacing + kIconSize : textWidth;
    const int iconTextHeight = withIcon ? std::max(textHeight, kIconSize) : textHeight;
    const int count = static_cast<int>(form->buttons.size());
    // There is one gap fewer than buttons: three of 88 with gaps of 7 take 278. Without the test
    // for 0, an empty row would come out as a negative width.
    const int rowWidth = count == 0 ? 0 : count * buttonWidth + (count - 1) * m.buttonSpacing;
    const QString title = dialogTitle(DlgType) + titleSuffix;
    const int clientWidth = std::max(std::max(iconTextWidth, rowWidth) + 2 * m.horzMargin,
                                     minimumWidthForTitle(title, form->font()));
    const int clientHeight = iconTextHeight + m.buttonHeight + m.vertSpacing + 2 * m.vertMargin;
    // The size must be set before centring, which works from the current size. Fixing it also sets
    // the minimum, so centreOnScreen cannot shrink the form below the positions computed for its
    // children.
    form->setFixedSize(clientWidth, clientHeight);
    centreOnScreen(*form);
    form->setWindowTitle(title);

    if (withIcon) {
        auto *image = new QLabel(form.get());
        image->setObjectName(QStringLiteral("Image"));
        image->setGeometry(m.horzMargin, m.vertMargin, kIconSize, kIconSize);
        image->setPixmap(form->style()->standardIcon(*icon, nullptr, form.get()).pixmap(kIconSize));
    }
    auto *message = new QLabel(Msg, form.get());
    message->setObjectName(QStringLiteral("Message"));
    message->setWordWrap(true);
    // Plain text shows any markup in Msg literally, in line with the font metrics that measured it
    // as plain characters.
    message->setTextFormat(Qt::PlainText);
    message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // With an icon this is 14 + 250 - 200 = 64, the margin plus icon plus spacing; without one the
    // two widths cancel and only the margin remains.
    int messageLeft = m.horzMargin + iconTextWidth - textWidth;
    if (form->layoutDirection() == Qt::RightToLeft)
        messageLeft = clientWidth - messageLeft - textWidth;
    message->setGeometry(messageLeft, m.vertMargin, textWidth, textHeight);

    int x = (clientWidth - rowWidth) / 2;
    // The terms must agree with clientHeight: for an icon-high text the row starts at 32 + 16 + 20
    // = 68 and, with 28 for the button and 16 for the margin, ends at the height of 112.
    const int top = iconTextHeight + m.vertMargin + m.vertSpacing;
    for (int i = 0; i < count; ++i) {
        const Tlacitko &record = form->buttons[static_cast<std::size_t>(i)];
        QString caption = buttonCaption(record, userCaption);
        // Only captions from the table lose their accelerator mark, "Zr&ušit" becoming "Zrušit"; a
        // caption given by the caller is left as it is.
        const bool tableCaption = record.Typ != MsgDlgBtnVl::mbUziv || userCaption.isEmpty();
        if (const qsizetype mark = caption.indexOf(u'&'); noAccelerators && tableCaption && mark >= 0)
            caption.remove(mark, 1);
        auto *button = new QPushButton(caption, form.get());
        button->setObjectName(record.Nazev);
        button->setGeometry(x, top, buttonWidth, m.buttonHeight);
        button->setAutoDefault(true); // Enter presses the focused button, else the default one
        if (i == 0) {
            button->setDefault(true);
            button->setFocus();
        }
        // The click carries the index, not the record, so form->buttons must not be reordered or
        // shortened once the buttons exist. The raw pointer stays valid because the form owns the
        // button.
        QObject::connect(button, &QPushButton::clicked, form.get(), [f = form.get(), i] { f->pressButton(i); });
        x += buttonWidth + m.buttonSpacing;
    }
    return form;
}

int MessageDlgPosHelpVl(const QString &Msg, MsgDlgType DlgType, const std::vector<int> &Buttons, int HelpCtx, int X,
                        int Y, const QString &HelpFileName, const QString &titleSuffix, const QString &userCaption,
                        bool noAccelerators)
{
    const std::unique_ptr<TMessageForm> form =
        CreateMessageDialogVl(Msg, DlgType, Buttons, titleSuffix, userCaption, noAccelerators);
    // Help data must be set before exec(), as pressButton reads it while the box is running.
    form->helpContext = HelpCtx;
    form->helpFile = HelpFileName;
    // The axes are independent: X = 100 with Y = -1 moves the box sideways and keeps the centred
    // height.
    if (X >= 0)
        form->move(X, form->y());
    if (Y >= 0)
        form->move(form->x(), Y);
    return form->exec();
}

int MessageDlgVl(const QString &Msg, MsgDlgType DlgType, const std::vector<int> &Buttons, int HelpCtx,
                 const QString &titleSuffix, const QString &userCaption, bool noAccelerators)
{
    return MessageDlgPosHelpVl(Msg, DlgType, Buttons, HelpCtx, -1, -1, QString(), titleSuffix, userCaption,
                               noAccelerators);
}

int MessageDlgVl(const QString &Msg, MsgDlgType DlgType, const std::vector<MsgDlgBtnVl> &Buttons, int HelpCtx,
                 const QString &titleSuffix, const QString &userCaption, bool noAccelerators)
{
    return MessageDlgVl(Msg, DlgType, buttonOrdinals(Buttons), HelpCtx, titleSuffix, userCaption, noAccelerators);
}

} // namespace zuna
