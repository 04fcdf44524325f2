#pragma once

#include <QWidget>

class QAbstractScrollArea;

namespace velmora::design {

// The design system's scroll bar: a thin thumb over the right edge of a scroll area's viewport in place
// of the platform's bar, which would take width from the content (so that it is laid out again when the
// bar comes and goes). It can be dragged. Made as a child of `area`, it turns the area's vertical bar off
// (the bar still holds the range and the value) and follows the area's range, value and size itself.
class ScrollIndicator : public QWidget
{
public:
    explicit ScrollIndicator(QAbstractScrollArea *area);

    // Puts the thumb over the viewport's right edge, shown only while there is something to scroll.
    void place();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QRectF thumb() const;
    void dragTo(qreal y);

    QAbstractScrollArea *m_area;
    bool m_dragging = false;
    qreal m_grab = 0;
};

} // namespace velmora::design
