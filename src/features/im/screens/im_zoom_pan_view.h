#pragma once

#include <QPointF>
#include <QWidget>

namespace velmora::im {

// A view that zooms and pans one content widget: the wheel zooms about the pointer, a drag pans a
// zoomed content, a double click zooms in about the click or back out. At scale 1 the content fills the
// view; zoomed, it never leaves a gap that it could cover. Keys are left to the view's parents.
class ImZoomPanView : public QWidget
{
    Q_OBJECT
public:
    static constexpr qreal kMinScale = 1.0;
    static constexpr qreal kMaxScale = 4.0;
    static constexpr qreal kDoubleClickScale = 2.5;

    explicit ImZoomPanView(QWidget *content, QWidget *parent = nullptr);

    qreal scale() const { return m_scale; }
    // Where the content's top left corner sits in the view.
    QPointF offset() const { return m_offset; }
    QWidget *content() const { return m_content; }

    // Zooms to `scale` (clamped to the limits), keeping the content point under `anchor` in place.
    void zoomTo(qreal scale, QPointF anchor);
    void panBy(QPointF delta);
    void resetZoom();
    // Lays the content out for the view's current size (done on every resize; a caller that sizes the
    // view while it is hidden, when resize events wait for the show, calls it at once).
    void relayout();

    // The offset nearest to `offset` at which content of `contentSize` leaves no gap in `viewSize` that it
    // could cover: centred along an axis where it is smaller than the view.
    static QPointF clampedOffset(QPointF offset, QSizeF contentSize, QSizeF viewSize);

Q_SIGNALS:
    void transformChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QWidget *m_content;
    qreal m_scale = 1.0;
    QPointF m_offset;
    bool m_dragging = false;
    QPointF m_lastDrag;
};

} // namespace velmora::im
