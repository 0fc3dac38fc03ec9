// The "Zuna" look: an Office-like style over Fusion with the product's own colours,
// small rounded corners and its own message icons.
#pragma once

#include <QColor>
#include <QFrame>
#include <QIcon>
#include <QProxyStyle>

class QApplication;
class QPainter;

namespace zuna {

// The skin's colours.
namespace skin {
inline const QColor kWindow(0xEA, 0xF1, 0xFB);
inline const QColor kPanelTop(0xF4, 0xF8, 0xFE);
inline const QColor kPanelBottom(0xD3, 0xE3, 0xF7);
inline const QColor kPanelBorder(0x9D, 0xB9, 0xE0);
inline const QColor kHeading(0x1F, 0x4E, 0x8C);
inline const QColor kText(0x1B, 0x2A, 0x3A);
inline const QColor kAccent(0x2F, 0x6C, 0xC0);
inline const QColor kWarningText(0xC0, 0x1E, 0x1E);
inline const QColor kFocus(0xE0, 0x7B, 0x00); // the keyboard focus mark
} // namespace skin

class ZunaStyle : public QProxyStyle {
    Q_OBJECT

  public:
    ZunaStyle();

    void polish(QPalette &palette) override;
    using QProxyStyle::polish;
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;

  private:
    // Buttons, check boxes and radio buttons: the base drawing without its own focus
    // frame, then the skin's focus mark over it.
    void drawWithFocusMark(ControlElement element, const QStyleOption *option, QPainter *painter,
                           const QWidget *widget) const;
};

// The skin's database drum (logo, database lists) inside area.
void paintDatabaseDrum(QPainter &painter, const QRectF &area);
QIcon databaseIcon();

// Puts the skin on the application: the style, its palette and the Arial font.
void applyZunaSkin(QApplication &app);

// A panel of the skin with a rounded border: the navigation kind has a soft blue
// gradient, the card kind is white.
class SkinPanel : public QFrame {
    Q_OBJECT

  public:
    enum class Kind { Navigation, Card };
    explicit SkinPanel(QWidget *parent = nullptr, Kind kind = Kind::Navigation);

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    Kind m_kind;
};

} // namespace zuna
