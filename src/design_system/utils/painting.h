#pragma once

#include "design_system/theme/app_shadows.h"

#include <QPainterPath>
#include <QRectF>

#include <QColor>

class QPainter;

namespace velmora::design {

// The colour with its alpha replaced.
QColor withAlpha(QColor color, qreal alpha);

QPainterPath roundedRectPath(const QRectF &rect, qreal radius);
// A rectangle rounded on its top corners only (bottom sheets).
QPainterPath topRoundedRectPath(const QRectF &rect, qreal radius);

// Paints one blurred shadow of a rounded box. Blurred masks are cached by size, radius and blur, so
// repeated paints of the same box only draw an image.
void paintBoxShadow(QPainter &painter, const QRectF &box, qreal radius, const BoxShadow &shadow);

// Shadows, fill and border of a decoration, in that order.
void paintBoxDecoration(QPainter &painter, const QRectF &box, const BoxDecoration &decoration);

// The shadows that a surface raised to `elevation` casts in `color` (a key shadow below and a soft
// ambient one around).
QList<BoxShadow> elevationShadows(qreal elevation, const QColor &color);

// A raised surface: elevation shadows, then the rounded fill.
void paintSurface(QPainter &painter, const QRectF &box, qreal radius, const QColor &fill, qreal elevation,
                  const QColor &shadowColor);

} // namespace velmora::design
