// A label for texts of any length (paths, server names): shown elided when the room is
// short, whole in its tooltip, and never widening its window.
#pragma once

#include <QLabel>

namespace zuna {

class ElidedLabel : public QLabel {
    Q_OBJECT

  public:
    explicit ElidedLabel(Qt::TextElideMode mode = Qt::ElideMiddle, QWidget *parent = nullptr);

    // Sets the text and its tooltip (the whole text).
    void setText(const QString &text);
    // The text as painted in the present width.
    QString shownText() const;

    QSize minimumSizeHint() const override;

  protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

  private:
    Qt::TextElideMode m_mode;
};

} // namespace zuna
