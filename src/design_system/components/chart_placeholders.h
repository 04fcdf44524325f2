#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <memory>

class QPainter;

namespace velmora::design {

// Draws a chart on a canvas of a given size, with the origin at the canvas's top-left corner.
class FinanceChartPainter
{
public:
    virtual ~FinanceChartPainter() = default;
    virtual void paint(QPainter &painter, const QSizeF &size) const = 0;
};

// A fixed sample trend: three hairline grid lines at a quarter, half and three quarters of the height
// and a 2-pixel brand-blue polyline through seven sample points.
class FinanceMiniLinePainter : public FinanceChartPainter
{
public:
    static QList<qreal> gridLineYs(const QSizeF &size);
    static QList<QPointF> points(const QSizeF &size);
    void paint(QPainter &painter, const QSizeF &size) const override;
};

// Four fixed sample bars (0.45, 0.82, 0.66, 0.38 of the height) standing in full-height grey tracks;
// bars and gaps alternate in ninths of the width.
class FinanceMiniBarPainter : public FinanceChartPainter
{
public:
    struct Bar
    {
        QRectF track; // the full-height outline
        QRectF bar;   // the filled value
    };
    static QList<Bar> bars(const QSizeF &size);
    void paint(QPainter &painter, const QSizeF &size) const override;
};

// A framed sample chart that spans the width it is given and takes the height it is given: a pale
// panel with a hairline border (radius 8) and the chart drawn over the whole area 8 inside it.
class FinanceChartPlaceholder : public QWidget
{
    Q_OBJECT
public:
    // The area the chart is drawn in, in widget coordinates.
    QRectF chartRect() const;
    QSize sizeHint() const override { return QSize(320, 88); }
    QSize minimumSizeHint() const override { return QSize(32, 32); }

protected:
    FinanceChartPlaceholder(std::unique_ptr<FinanceChartPainter> painter, QWidget *parent);
    void paintEvent(QPaintEvent *event) override;

private:
    std::unique_ptr<FinanceChartPainter> m_painter;
};

class FinanceLineChartPlaceholder : public FinanceChartPlaceholder
{
    Q_OBJECT
public:
    explicit FinanceLineChartPlaceholder(QWidget *parent = nullptr);
};

class FinanceBarChartPlaceholder : public FinanceChartPlaceholder
{
    Q_OBJECT
public:
    explicit FinanceBarChartPlaceholder(QWidget *parent = nullptr);
};

// Paints the pale chart panel (fill, hairline border, radius 8) filling `box`.
void paintChartPanel(QPainter &painter, const QRectF &box);

} // namespace velmora::design
