/*
 * Turns a progress value into a bar or a ring. Both widgets store the value as given and limit it
 * only while painting, through the helpers here, so progress() returns the raw number while an
 * out-of-range one draws as empty or full. Value, colours and sizes are fixed at construction.
 */
#include "features/workspace/kit/progress_views.h"

#include "design_system/theme/app_theme.h"
#include "design_system/utils/styled_text.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace velmora::workspace {

// NaN is caught first because std::clamp would hand it back: its comparisons with NaN are false.
qreal clampedProgress(qreal progress) { return std::isnan(progress) ? 0.0 : std::clamp<qreal>(progress, 0.0, 1.0); }

// A negative width counts as 0; progress 0.25 over a width of 200 gives 50.
qreal progressFillWidth(qreal progress, qreal width) { return clampedProgress(progress) * std::max<qreal>(0, width); }

// 0.25 gives 90 degrees, which the ring passes to Qt as -1440 sixteenths, the minus sign making it
// clockwise.
qreal progressSweepDegrees(qreal progress) { return clampedProgress(progress) * 360.0; }

ProgressBar::ProgressBar(qreal progress, const QColor &fill, const QColor &track, int height, QWidget *parent)
    : QWidget(parent)
    , m_progress(progress)
    , m_fill(fill)
    , m_track(track)
    , m_height(height)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ProgressBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF track(0, 0, width(), m_height);
    const qreal radius = m_height / 2.0;
    painter.setBrush(m_track);
    painter.drawRoundedRect(track, radius, radius);
    const qreal filled = progressFillWidth(m_progress, width());
    if (filled > 0) {
        painter.setBrush(m_fill);
        painter.drawRoundedRect(QRectF(0, 0, filled, m_height), radius, radius);
    }
}

ProgressRing::ProgressRing(qreal progress, int diameter, qreal stroke, const QColor &fill, const QColor &track,
                           const QString &centreText, QWidget *parent)
    : QWidget(parent)
    , m_progress(progress)
    , m_diameter(diameter)
    , m_stroke(stroke)
    , m_fill(fill)
    , m_track(track)
    , m_text(centreText)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ProgressRing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal inset = m_stroke / 2;
    // A pen is centred on its path, so the path moves in by half the stroke to keep the ring
    // inside the widget: diameter 100 and stroke 8 leave a circle 92 across.
    const QRectF ring = QRectF(0, 0, m_diameter, m_diameter).adjusted(inset, inset, -inset, -inset);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(m_track, m_stroke));
    painter.drawEllipse(ring);
    QPen arc(m_fill, m_stroke);
    arc.setCapStyle(Qt::RoundCap);
    painter.setPen(arc);
    // Qt counts angles anticlockwise from three o'clock in sixteenths of a degree.
    painter.drawArc(ring, 90 * 16, -int(std::lround(progressSweepDegrees(m_progress) * 16)));
    if (!m_text.isEmpty()) {
        const design::TextTheme &text = design::currentTheme().text;
        const design::StyledText centre(m_text, text.titleLarge.withWeight(800).withColor(design::currentTheme().colors.onSurface),
                                        1, Qt::AlignHCenter);
        // AlignHCenter centres the text across the ring; its height has to be measured to centre
        // it vertically.
        const QSizeF size = centre.sizeForWidth(m_diameter);
        centre.paint(painter, QPointF(0, (m_diameter - size.height()) / 2), m_diameter);
    }
}

} // namespace velmora::workspace
