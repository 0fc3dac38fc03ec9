// The product's logo at the top of the main window's left panel.
#pragma once

#include <QWidget>

namespace zuna {

class LogoWidget : public QWidget {
    Q_OBJECT

  public:
    explicit LogoWidget(QWidget *parent = nullptr);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace zuna
