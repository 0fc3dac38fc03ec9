// The "Zuna" skin.
#include "ui/zuna_skin.h"

#include <QApplication>
#include <QIcon>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>

namespace zuna {

namespace {

// Gives the application its look on top of Qt's Fusion style: gradient buttons, rounded panels,
// focus rings, message icons and a database drum. applyZunaSkin installs the style, palette and
// font; from then on Qt calls the ZunaStyle methods, which draw the elements they restyle and pass
// the rest to QProxyStyle. The button, panel and focus ring helpers save and restore the painter,
// so their pens and brushes do not leak into what Qt draws next. SkinPanel uses the same panel
// helper, so its panels match the group boxes.
constexpr qreal kRadius = 3.0;

// The two ends of a vertical gradient and the outline around it.
struct ButtonColors {
    QColor top;
    QColor bottom;
    QColor border;
};

ButtonColors buttonColors(QStyle::State state, bool isDefault)
{
    // The order of the tests is the priority: a disabled button stays grey even when checked, and
    // a pressed one shows as pressed although the mouse is usually over it too.
    if (!(state & QStyle::State_Enabled))
        return {QColor(0xF3, 0xF5, 0xF8), QColor(0xE4, 0xE8, 0xEE), QColor(0xB9, 0xC3, 0xCF)};
    if (state & (QStyle::State_Sunken | QStyle::State_On))
        return {QColor(0xFF, 0xD0, 0x8A), QColor(0xFF, 0xB3, 0x47), QColor(0xC7, 0x89, 0x2A)};
    if (state & QStyle::State_MouseOver)
        return {QColor(0xFF, 0xF7, 0xD9), QColor(0xFF, 0xD9, 0x8A), QColor(0xD9, 0xA5, 0x3A)};
    // The accent border marks the default button only in its normal state; the pressed and hover
    // colours bring their own border.
    const QColor border = isDefault ? skin::kAccent : QColor(0x7F, 0x9D, 0xB9);
    return {QColor(0xFF, 0xFF, 0xFF), QColor(0xD9, 0xE6, 0xF8), border};
}

void drawButtonPanel(QPainter *painter, const QRect &rect, QStyle::State state, bool isDefault)
{
    const ButtonColors colors = buttonColors(state, isDefault);
    // Half a pixel inwards puts a one-pixel outline on pixel centres, so it stays sharp and inside
    // the rectangle: a width of 80 runs from 0.5 to 79.5.
    const QRectF area = QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient gradient(area.topLeft(), area.bottomLeft());
    gradient.setColorAt(0.0, colors.top);
    // The middle stop is only about 2 % darker than the top, which keeps the upper part nearly
    // flat and leaves most of the change to the lower part.
    gradient.setColorAt(0.45, colors.top.darker(102));
    gradient.setColorAt(1.0, colors.bottom);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // A default button has a thicker outline, unless it is disabled.
    painter->setPen(QPen(colors.border, isDefault && (state & QStyle::State_Enabled) ? 1.4 : 1.0));
    painter->setBrush(gradient);
    painter->drawRoundedRect(area, kRadius, kRadius);
    painter->restore();
}

void drawRoundedPanel(QPainter *painter, const QRect &rect, const QColor &top, const QColor &bottom,
                      const QColor &border)
{
    const QRectF area = QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient gradient(area.topLeft(), area.bottomLeft());
    gradient.setColorAt(0.0, top);
    gradient.setColorAt(1.0, bottom);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(border);
    painter->setBrush(gradient);
    painter->drawRoundedRect(area, kRadius + 1, kRadius + 1);
    painter->restore();
}

// The focus mark: a ring in the skin's focus colour around the focused control's area.
void drawFocusRing(QPainter *painter, const QRect &rect, qreal width)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(skin::kFocus, width));
    painter->setBrush(Qt::NoBrush);
    // The pen is centred on its path, so half its width is taken off to keep the ring within the
    // rectangle: a width of 2 needs an inset of 1.
    const qreal inset = width / 2;
    painter->drawRoundedRect(QRectF(rect).adjusted(inset, inset, -inset, -inset), kRadius, kRadius);
    painter->restore();
}

enum class IconKind { Information, Warning, Critical, Question };

void drawSign(QPainter &painter, const QRectF &area, const QString &sign, const QColor &color)
{
    QFont font(QStringLiteral("Arial"));
    font.setBold(true);
    // The sign scales with its area: in a 32-pixel icon the circle is 30 high and 30 * 0.62 = 18.6
    // is cut to 18. Font and pen are left changed on the painter, so callers draw the sign last.
    font.setPixelSize(static_cast<int>(area.height() * 0.62));
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(area, Qt::AlignCenter, sign);
}

QPixmap iconPixmap(IconKind kind, int size)
{
    QPixmap pixmap(size, size);
    // A new pixmap has undefined content, so it is cleared, and this must come before a painter is
    // opened on it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // A one-pixel margin leaves room for the outline and its smoothed edge.
    const QRectF area(1, 1, size - 2, size - 2);
    QLinearGradient gradient(area.topLeft(), area.bottomLeft());
    if (kind == IconKind::Warning) {
        gradient.setColorAt(0, QColor(0xFF, 0xDA, 0x5C));
        gradient.setColorAt(1, QColor(0xF0, 0x9A, 0x1A));
        QPainterPath triangle;
        triangle.moveTo(area.center().x(), area.top());
        triangle.lineTo(area.right(), area.bottom());
        triangle.lineTo(area.left(), area.bottom());
        triangle.closeSubpath();
        painter.setPen(QPen(QColor(0xB8, 0x70, 0x10), 1));
        painter.setBrush(gradient);
        painter.drawPath(triangle);
        // Lowering the top moves the mark down into the wide part of the triangle and makes it
        // smaller: at size 32 the area loses 5.76 of its 30 pixels and the sign is 15 high.
        drawSign(painter, area.adjusted(0, size * 0.18, 0, 0), QStringLiteral("!"), QColor(0x3A, 0x28, 0x00));
        return pixmap;
    }
    // These starting values are those of the information icon; the critical and question kinds
    // replace them below.
    QColor top(0x5A, 0x9B, 0xE6);
    QColor bottom(0x1F, 0x5F, 0xAF);
    QString sign = QStringLiteral("i");
    if (kind == IconKind::Critical) {
        top = QColor(0xEE, 0x6A, 0x5E);
        bottom = QColor(0xB7, 0x1C, 0x1C);
        sign = QString::fromUtf8("×");
    } else if (kind == IconKind::Question) {
        top = QColor(0x5C, 0xB8, 0xC9);
        bottom = QColor(0x1F, 0x78, 0x9A);
        sign = QStringLiteral("?");
    }
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    painter.setPen(QPen(bottom.darker(120), 1));
    painter.setBrush(gradient);
    painter.drawEllipse(area);
    drawSign(painter, area, sign, Qt::white);
    return pixmap;
}

QIcon skinIcon(IconKind kind)
{
    QIcon icon;
    // The icon is drawn anew at these sizes rather than scaled from one, so the outline stays one
    // pixel wide and the sign clear.
    for (const int size : {16, 24, 32, 48, 64})
        icon.addPixmap(iconPixmap(kind, size));
    return icon;
}

QPalette skinPalette()
{
    QPalette pal;
    pal.setColor(QPalette::Window, skin::kWindow);
    pal.setColor(QPalette::WindowText, skin::kText);
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::AlternateBase, QColor(0xF3, 0xF7, 0xFD));
    pal.setColor(QPalette::Text, skin::kText);
    pal.setColor(QPalette::Button, QColor(0xE3, 0xED, 0xFA));
    pal.setColor(QPalette::ButtonText, skin::kText);
    pal.setColor(QPalette::Highlight, skin::kAccent);
    pal.setColor(QPalette::HighlightedText, Qt::white);
    pal.setColor(QPalette::ToolTipBase, QColor(0xFF, 0xFB, 0xE0));
    pal.setColor(QPalette::ToolTipText, skin::kText);
    pal.setColor(QPalette::Link, skin::kAccent);
    pal.setColor(QPalette::Light, Qt::white);
    pal.setColor(QPalette::Midlight, QColor(0xDC, 0xE7, 0xF6));
    pal.setColor(QPalette::Mid, QColor(0xA9, 0xBE, 0xDA));
    pal.setColor(QPalette::Dark, QColor(0x7F, 0x9D, 0xB9));
    pal.setColor(QPalette::Shadow, QColor(0x4A, 0x5E, 0x78));
    // The calls above set a role for all colour groups at once, so the disabled colours must
    // follow them or they would be overwritten.
    const QColor disabledText(0x8A, 0x96, 0xA6);
    pal.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
    pal.setColor(QPalette::Disabled, QPalette::Text, disabledText);
    pal.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText);
    pal.setColor(QPalette::Disabled, QPalette::Base, QColor(0xF0, 0xF3, 0xF7));
    return pal;
}

} // namespace

// The proxy style takes ownership of the Fusion style it is given.
ZunaStyle::ZunaStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
    setObjectName(QStringLiteral("Zuna"));
}

void ZunaStyle::polish(QPalette &palette)
{
    // The incoming palette is replaced as a whole, not adjusted.
    palette = skinPalette();
}

void ZunaStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                              const QWidget *widget) const
{
    switch (element) {
    case PE_PanelButtonCommand: {
        const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
        // The cast gives null for an option of another type, and the panel is then drawn as that
        // of a non-default button.
        const bool isDefault = button && (button->features & QStyleOptionButton::DefaultButton);
        drawButtonPanel(painter, option->rect, option->state, isDefault);
        return;
    }
    case PE_FrameGroupBox:
        // The white is translucent, with alpha 150 fading to 60 of 255, so the background behind
        // the group box shows through.
        drawRoundedPanel(painter, option->rect, QColor(255, 255, 255, 150), QColor(255, 255, 255, 60),
                         skin::kPanelBorder);
        return;
    default:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
}

void ZunaStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                            const QWidget *widget) const
{
    // Only these controls go through the focus mark; it calls the base class's drawControl
    // directly, so it does not come back here.
    if (element == CE_PushButton || element == CE_CheckBox || element == CE_RadioButton) {
        drawWithFocusMark(element, option, painter, widget);
        return;
    }
    if (element == CE_ProgressBarGroove) {
        drawRoundedPanel(painter, option->rect, QColor(0xE9, 0xEF, 0xF7), Qt::white, skin::kPanelBorder);
        return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void ZunaStyle::drawWithFocusMark(ControlElement element, const QStyleOption *option, QPainter *painter,
                                  const QWidget *widget) const
{
    const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
    if (!button || !(button->state & State_HasFocus)) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // The option is const, so a copy loses the focus flag; the base style then draws the control
    // without its own focus mark, and the skin's ring goes on top.
    QStyleOptionButton plain = *button;
    plain.state &= ~State_HasFocus;
    QProxyStyle::drawControl(element, &plain, painter, widget);
    if (element == CE_PushButton) {
        // Two pixels in from the edge, the ring lies inside the button's border instead of
        // covering it.
        drawFocusRing(painter, button->rect.adjusted(2, 2, -2, -2), 2.0);
        return;
    }
    // Check boxes and radio buttons get the ring around the focus area the style reports, not
    // around the whole widget, widened by 2 pixels at the sides and 1 above and below.
    const SubElement area = element == CE_CheckBox ? SE_CheckBoxFocusRect : SE_RadioButtonFocusRect;
    drawFocusRing(painter, subElementRect(area, button, widget).adjusted(-2, -1, 2, 1), 1.5);
}

// Group boxes: the title in bold above a rounded frame, as the skin's panels have it.
void ZunaStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                                   const QWidget *widget) const
{
    // Tool buttons with focus get the same treatment as push buttons: drawn without the flag, then
    // ringed.
    const auto *tool = qstyleoption_cast<const QStyleOptionToolButton *>(option);
    if (control == CC_ToolButton && tool && (tool->state & State_HasFocus)) {
        QStyleOptionToolButton plain = *tool;
        plain.state &= ~State_HasFocus;
        QProxyStyle::drawComplexControl(control, &plain, painter, widget);
        drawFocusRing(painter, tool->rect.adjusted(1, 1, -1, -1), 2.0);
        return;
    }
    const auto *group = qstyleoption_cast<const QStyleOptionGroupBox *>(option);
    // A group box with a check box in its title is left to the base style, as the drawing below
    // has only a frame and a text.
    if (control != CC_GroupBox || !group || (group->subControls & SC_GroupBoxCheckBox)) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    const QRect title = subControlRect(CC_GroupBox, group, SC_GroupBoxLabel, widget);
    QRect frame = group->rect;
    // bottom() is the last row inside the title, so adding 2 leaves one free row: a title on rows
    // 0 to 15 puts the frame's top at 17. Without a valid title rectangle the frame fills the
    // whole box.
    frame.setTop(title.isValid() ? title.bottom() + 2 : frame.top());
    drawRoundedPanel(painter, frame, QColor(255, 255, 255, 150), QColor(255, 255, 255, 60), skin::kPanelBorder);
    if (group->text.isEmpty())
        return;
    painter->save();
    QFont bold = painter->font();
    bold.setBold(true);
    painter->setFont(bold);
    painter->setPen(group->state & State_Enabled ? skin::kHeading
                                                 : group->palette.color(QPalette::Disabled, QPalette::WindowText));
    // The rectangle is doubled in width because bold text runs wider than regular text and would
    // otherwise be cut off. The mnemonic flag shows an ampersand as an underline.
    painter->drawText(title.adjusted(0, 0, title.width(), 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic,
                      group->text);
    painter->restore();
}

int ZunaStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    // The same size as kIconSize in the program's own message box, so Qt's message boxes show
    // icons equally large.
    if (metric == PM_MessageBoxIconSize)
        return 32;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

QIcon ZunaStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption *option, const QWidget *widget) const
{
    // CreateMessageDialogVl asks the form's style for its icon, so these signs appear there as
    // well as in Qt's own message boxes.
    switch (standardIcon) {
    case SP_MessageBoxInformation:
        return skinIcon(IconKind::Information);
    case SP_MessageBoxWarning:
        return skinIcon(IconKind::Warning);
    case SP_MessageBoxCritical:
        return skinIcon(IconKind::Critical);
    case SP_MessageBoxQuestion:
        return skinIcon(IconKind::Question);
    default:
        return QProxyStyle::standardIcon(standardIcon, option, widget);
    }
}

int ZunaStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                         QStyleHintReturn *returnData) const
{
    if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
        return 0;
    // The hint is returned as the character's Unicode value.
    if (hint == SH_LineEdit_PasswordCharacter)
        return u'*';
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

void paintDatabaseDrum(QPainter &painter, const QRectF &drum)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The lid is an ellipse a fifth of the drum's height. The sides begin and end half a lid from
    // the edges, where the ellipses are widest: for a height of 100 they run from 10 to 90.
    const qreal lid = drum.height() * 0.2;
    QPainterPath body;
    body.moveTo(drum.left(), drum.top() + lid / 2);
    body.lineTo(drum.left(), drum.bottom() - lid / 2);
    // Angles in a path are in degrees and run counterclockwise, so from 180 this goes left,
    // bottom, right; the arc at the top then runs from 0 back over the top to the left side and
    // closes the outline.
    body.arcTo(QRectF(drum.left(), drum.bottom() - lid, drum.width(), lid), 180, 180);
    body.lineTo(drum.right(), drum.top() + lid / 2);
    body.arcTo(QRectF(drum.left(), drum.top(), drum.width(), lid), 0, 180);
    QLinearGradient metal(drum.topLeft(), drum.topRight());
    metal.setColorAt(0, QColor(0xE8, 0xF1, 0xFD));
    metal.setColorAt(0.5, Qt::white);
    metal.setColorAt(1, QColor(0xC9, 0xDC, 0xF5));
    painter.setPen(QPen(QColor(0x12, 0x35, 0x66), 1));
    painter.setBrush(metal);
    painter.drawPath(body);
    // The lid is painted after the body so that it covers the body's upper edge.
    painter.setBrush(QColor(0xFF, 0xC4, 0x6B));
    painter.drawEllipse(QRectF(drum.left(), drum.top(), drum.width(), lid));
    painter.setBrush(Qt::NoBrush);
    // The bands thin out with the drum but never below one pixel, which keeps them visible in
    // small icons.
    painter.setPen(QPen(skin::kAccent, std::max<qreal>(1.0, drum.width() / 26)));
    for (int i = 1; i <= 2; ++i) {
        // The bands divide the height without the lid into thirds: for a height of 100 and a lid
        // of 20 they start at about 26.7 and 53.3. Unlike the path arcs, drawArc counts in
        // sixteenths of a degree, hence the factor 16.
        const qreal y = drum.top() + (drum.height() - lid) * i / 3.0;
        painter.drawArc(QRectF(drum.left(), y, drum.width(), lid), 180 * 16, 180 * 16);
    }
    painter.restore();
}

QIcon databaseIcon()
{
    QIcon icon;
    for (const int size : {16, 24, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        // The drum takes 64 % of the width with 18 % free on either side, and half a pixel above
        // and below for its outline.
        paintDatabaseDrum(painter, QRectF(size * 0.18, 0.5, size * 0.64, size - 1));
        // The painter must let go of the pixmap before it is handed to the icon.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

void applyZunaSkin(QApplication &app)
{
    auto *style = new ZunaStyle;
    app.setStyle(style); // the application takes ownership
    app.setPalette(skinPalette());
    QFont font(QStringLiteral("Arial"), 9);
    // The hint picks a sans-serif substitute where Arial is not installed.
    font.setStyleHint(QFont::SansSerif);
    app.setFont(font);
}

SkinPanel::SkinPanel(QWidget *parent, Kind kind) : QFrame(parent), m_kind(kind)
{
    // paintEvent draws the border itself, so QFrame's own frame is turned off and takes no room
    // from the contents.
    setFrameShape(QFrame::NoFrame);
}

void SkinPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // A card runs from white to a faint blue; any other kind uses the skin's panel colours with
    // the same border.
    if (m_kind == Kind::Card)
        drawRoundedPanel(&painter, rect(), Qt::white, QColor(0xF6, 0xF9, 0xFE), skin::kPanelBorder);
    else
        drawRoundedPanel(&painter, rect(), skin::kPanelTop, skin::kPanelBottom, skin::kPanelBorder);
}

} // namespace zuna
