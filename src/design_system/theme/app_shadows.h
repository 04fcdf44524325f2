#pragma once

#include "design_system/theme/color_scheme.h"

#include <QColor>
#include <QList>
#include <QPointF>

namespace velmora::design {

// One shadow under a box: its colour, offset, blur radius and spread (logical pixels).
struct BoxShadow
{
    QColor color;
    QPointF offset;
    qreal blurRadius = 0;
    qreal spread = 0;
    friend bool operator==(const BoxShadow &, const BoxShadow &) = default;
};

// A filled, bordered, rounded box with shadows painted in list order.
struct BoxDecoration
{
    QColor fill;
    QColor borderColor = Qt::transparent;
    qreal borderWidth = 0;
    qreal radius = 0;
    QList<BoxShadow> shadows;
};

class AppShadows
{
public:
    AppShadows() = delete;

    // The layered card shadow: three soft shadows in light, two deeper ones in dark, under a box with
    // the fill, a 1-pixel border and the radius.
    static BoxDecoration elevatedCard(const QColor &fill, const QColor &border, qreal radius, Brightness brightness);
};

} // namespace velmora::design
