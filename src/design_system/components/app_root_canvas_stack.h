#pragma once

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QPointF>
#include <QWidget>

namespace velmora::design {

// The dot grid spacing for a canvas width: 24, 28 from 600 px, 32 from 1200 px.
int dotGridSpacingForWidth(int width);

// Paints dots of radius 1 at every multiple of the spacing below the width and the height, the first
// at the top-left corner, none on the right or bottom edge itself.
class AppCanvasDotGridPainter
{
public:
    AppCanvasDotGridPainter(QColor dotColor, int spacing);

    QColor dotColor() const { return m_dotColor; }
    int spacing() const { return m_spacing; }

    QList<QPointF> dotCentres(QSize size) const;
    void paint(QPainter &painter, QSize size) const;
    // A new painter repaints only when its colour or spacing differs from the previous one.
    bool shouldRepaint(const AppCanvasDotGridPainter &previous) const;

private:
    QColor m_dotColor;
    int m_spacing;
};

// The backdrop under every routed screen: the canvas colour, the dot grid, and the screen on top
// (stretched over the whole stack). Background and dots are drawn once into a cached pixmap, drawn
// again only when the size, the colours or the spacing change.
class AppRootCanvasStack : public QWidget
{
    Q_OBJECT
public:
    explicit AppRootCanvasStack(QWidget *child = nullptr, QWidget *parent = nullptr);

    void setChild(QWidget *child);
    QWidget *child() const { return m_child; }

    // What the current theme asks for.
    QColor backgroundColor() const;
    QColor dotColor() const;
    int spacing() const { return dotGridSpacingForWidth(width()); }

    // How many times the backdrop pixmap has been drawn (for tests and the benchmark).
    int backdropRenderCount() const { return m_renderCount; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct CacheKey
    {
        QSize size;
        qreal dpr = 0;
        QRgb background = 0;
        QRgb dots = 0;
        int spacing = 0;
        bool operator==(const CacheKey &) const = default;
    };

    QWidget *m_child = nullptr;
    QPixmap m_backdrop;
    CacheKey m_key;
    int m_renderCount = 0;
};

} // namespace velmora::design
