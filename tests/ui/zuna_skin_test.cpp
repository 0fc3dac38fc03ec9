// The skin: a visible focus mark on buttons, check boxes, radio buttons and tool buttons,
// and the password character.
#include "ui/zuna_skin.h"

#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOption>
#include <QToolButton>

#include <gtest/gtest.h>

namespace zuna {
namespace {

// The control drawn with the given state into an image of its own.
template <typename Option, typename Draw> QImage drawn(Option option, QStyle::State extra, Draw draw)
{
    // The option was passed by value, so the added state does not leak into the caller's next
    // drawing.
    option.state |= extra;
    QImage image(option.rect.size(), QImage::Format_ARGB32);
    // A new QImage has undefined pixels; without the fill the colour count would depend on
    // leftover memory.
    image.fill(Qt::white);
    QPainter painter(&image);
    draw(option, painter);
    return image;
}

// Pixels in the skin's focus colour (antialiasing blends the edges, so close enough counts).
int focusPixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // All three channels must be close: a difference of 23 still counts, 24 does not.
            if (std::abs(pixel.red() - skin::kFocus.red()) < 24 && std::abs(pixel.green() - skin::kFocus.green()) < 24 &&
                std::abs(pixel.blue() - skin::kFocus.blue()) < 24)
                ++count;
        }
    }
    return count;
}

// Holds the style under test and the check shared by controls that are drawn from a
// QStyleOptionButton. Tool buttons need another option type and a complex control, so their test
// repeats the steps itself.
class ZunaSkinTest : public testing::Test {
  protected:
    template <typename Widget> void expectFocusMark(Widget &widget, QStyle::ControlElement element)
    {
        QStyleOptionButton option;
        // initFrom fills in the rectangle and state from the widget, so both must be set after it.
        option.initFrom(&widget);
        option.rect = QRect(0, 0, 140, 30);
        option.text = QStringLiteral("Konec instalace");
        // Assigned, not added: whatever state the widget had is dropped, and focus can come only
        // from the second call of drawn.
        option.state = QStyle::State_Enabled | QStyle::State_Active;
        auto draw = [&](const QStyleOptionButton &o, QPainter &p) { style.drawControl(element, &o, &p, &widget); };
        const QImage plain = drawn(option, {}, draw);
        const QImage focused = drawn(option, QStyle::State_HasFocus, draw);
        // Zero here proves that nothing else in the control uses the focus colour, so the pixels
        // counted next belong to the mark.
        EXPECT_EQ(focusPixels(plain), 0);
        EXPECT_GT(focusPixels(focused), 40); // a ring, not a stray pixel
    }

    ZunaStyle style;
};

TEST_F(ZunaSkinTest, FocusIsMarkedOnPushButtons)
{
    QPushButton button;
    expectFocusMark(button, QStyle::CE_PushButton);
}

TEST_F(ZunaSkinTest, FocusIsMarkedOnCheckBoxesAndRadioButtons)
{
    QCheckBox check;
    expectFocusMark(check, QStyle::CE_CheckBox);
    QRadioButton radio;
    expectFocusMark(radio, QStyle::CE_RadioButton);
}

TEST_F(ZunaSkinTest, FocusIsMarkedOnToolButtons)
{
    QToolButton tool;
    QStyleOptionToolButton option;
    option.initFrom(&tool);
    option.rect = QRect(0, 0, 24, 24);
    option.text = QStringLiteral("...");
    option.subControls = QStyle::SC_ToolButton;
    option.state = QStyle::State_Enabled | QStyle::State_Active | QStyle::State_Raised;
    auto draw = [&](const QStyleOptionToolButton &o, QPainter &p) {
        style.drawComplexControl(QStyle::CC_ToolButton, &o, &p, &tool);
    };
    EXPECT_EQ(focusPixels(drawn(option, {}, draw)), 0);
    // The bound is lower than for the other controls because the outline is shorter: 96 pixels
    // around a 24 by 24 button against 340 around 140 by 30.
    EXPECT_GT(focusPixels(drawn(option, QStyle::State_HasFocus, draw)), 20);
}

TEST_F(ZunaSkinTest, PasswordsShowAsterisks)
{
    QLineEdit edit;
    // setStyle does not take ownership. The edit is a local and goes before the fixture's style
    // does.
    edit.setStyle(&style);
    edit.setEchoMode(QLineEdit::Password);
    edit.setText(QStringLiteral("Tajné;1"));
    // One asterisk for each of the seven characters; the accented letter counts once although it
    // takes two bytes in UTF-8.
    EXPECT_EQ(edit.displayText().toStdString(), "*******");
}

} // namespace
} // namespace zuna
