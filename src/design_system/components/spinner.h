#pragma once

#include <QColor>
#include <QWidget>

class QTimer;

namespace velmora::design {

// An indeterminate circular progress indicator. It animates only while visible.
class Spinner : public QWidget
{
    Q_OBJECT
public:
    explicit Spinner(QWidget *parent = nullptr);

    void setColor(const QColor &color);
    void setStrokeWidth(qreal width);
    QSize sizeHint() const override { return QSize(36, 36); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTimer *m_timer;
    QColor m_color;
    qreal m_strokeWidth = 4;
    int m_frame = 0;
};

// Paints one frame of the spinner's arc in `box` (also used by views that draw their own spinner).
void paintSpinnerFrame(QPainter &painter, const QRectF &box, const QColor &color, qreal strokeWidth, int frame);

} // namespace velmora::design
