/*
 * Draws the canvas colour and dot grid behind a child widget that fills the whole area.
 * paintEvent() compares the current size, pixel ratio, colours and spacing with those of the
 * cached pixmap, has the grid painter redraw it on a difference, and then copies the exposed part.
 * A theme change is therefore picked up at the next paint, without a separate reset.
 */
#include "design_system/components/app_root_canvas_stack.h"

#include "design_system/theme/app_theme.h"
#include "design_system/tokens/design_tokens.h"

#include <QPaintEvent>
#include <QPainter>

namespace velmora::design {

// The widest limit is tested first; in the other order a wide canvas would already match the
// medium one.
int dotGridSpacingForWidth(int width)
{
    if (width >= tokens::kDotGridWideWidth)
        return tokens::kDotSpacingWide;
    if (width >= tokens::kDotGridMediumWidth)
        return tokens::kDotSpacingMedium;
    return tokens::kDotSpacingNarrow;
}

AppCanvasDotGridPainter::AppCanvasDotGridPainter(QColor dotColor, int spacing)
    : m_dotColor(dotColor)
    , m_spacing(std::max(1, spacing))
{
}

// Walks the same grid as paint(), so change both together. A 50 by 30 area with spacing 24 gives x
// 0, 24, 48 and y 0, 24: six dots.
QList<QPointF> AppCanvasDotGridPainter::dotCentres(QSize size) const
{
    QList<QPointF> centres;
    for (int x = 0; x < size.width(); x += m_spacing) {
        for (int y = 0; y < size.height(); y += m_spacing)
            centres.append(QPointF(x, y));
    }
    return centres;
}

void AppCanvasDotGridPainter::paint(QPainter &painter, QSize size) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_dotColor);
    const qreal r = tokens::kDotRadius;
    for (int x = 0; x < size.width(); x += m_spacing) {
        for (int y = 0; y < size.height(); y += m_spacing)
            painter.drawEllipse(QPointF(x, y), r, r);
    }
    painter.restore();
}

bool AppCanvasDotGridPainter::shouldRepaint(const AppCanvasDotGridPainter &previous) const
{
    return previous.m_dotColor != m_dotColor || previous.m_spacing != m_spacing;
}

AppRootCanvasStack::AppRootCanvasStack(QWidget *child, QWidget *parent)
    : QWidget(parent)
{
    // Qt no longer clears the area before a paint, so paintEvent() has to cover all of the exposed
    // part.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setChild(child);
}

// The previous child is detached, not deleted, so its owner is then whoever holds it. setParent()
// hides a widget, hence the show() for the new one.
void AppRootCanvasStack::setChild(QWidget *child)
{
    if (m_child == child)
        return;
    if (m_child)
        m_child->setParent(nullptr);
    m_child = child;
    if (m_child) {
        m_child->setParent(this);
        m_child->setGeometry(rect());
        m_child->show();
    }
}

QColor AppRootCanvasStack::backgroundColor() const
{
    return QColor::fromRgba(currentTheme().isDark() ? tokens::kCanvasDark : tokens::kCanvasLight);
}

QColor AppRootCanvasStack::dotColor() const
{
    QColor color = QColor::fromRgba(currentTheme().isDark() ? tokens::kLightBlue : tokens::kBrandBlue);
    color.setAlphaF(0.10);
    return color;
}

void AppRootCanvasStack::paintEvent(QPaintEvent *event)
{
    const qreal dpr = devicePixelRatioF();
    const CacheKey key{size(), dpr, backgroundColor().rgba(), dotColor().rgba(), spacing()};
    if (!(key == m_key) || m_backdrop.isNull()) {
        // The pixmap is sized in device pixels: 800 by 600 at ratio 1.5 becomes 1200 by 900.
        // Setting the ratio on it lets the grid be painted in widget coordinates.
        QPixmap backdrop(size() * dpr);
        backdrop.setDevicePixelRatio(dpr);
        backdrop.fill(backgroundColor());
        QPainter painter(&backdrop);
        AppCanvasDotGridPainter(dotColor(), key.spacing).paint(painter, size());
        painter.end();
        m_backdrop = backdrop;
        m_key = key;
        ++m_renderCount;
    }
    QPainter painter(this);
    // The target is in widget coordinates, the source in pixmap pixels. At ratio 2, an exposed 100
    // by 50 area at (10, 20) is read from (20, 40) as 200 by 100.
    painter.drawPixmap(event->rect(), m_backdrop,
                       QRectF(QPointF(event->rect().topLeft()) * dpr, QSizeF(event->rect().size()) * dpr));
}

void AppRootCanvasStack::resizeEvent(QResizeEvent *event)
{
    if (m_child)
        m_child->setGeometry(rect());
    QWidget::resizeEvent(event);
}

} // namespace velmora::design
