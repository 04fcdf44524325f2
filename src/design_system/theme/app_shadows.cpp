/*
 * Builds the card decoration as a plain value, with brightness choosing only the shadow list.
 */
#include "design_system/theme/app_shadows.h"

namespace velmora::design {

BoxDecoration AppShadows::elevatedCard(const QColor &fill, const QColor &border, qreal radius, Brightness brightness)
{
    BoxDecoration decoration;
    decoration.fill = fill;
    decoration.borderColor = border;
    decoration.borderWidth = 1;
    decoration.radius = radius;
    // The colours are ARGB, so the top byte is opacity: 0x0D is 13 of 255, about 5 percent black.
    // fromRgba() keeps that byte.
    auto shadow = [](QRgb color, qreal dy, qreal blur, qreal spread) {
        return BoxShadow{QColor::fromRgba(color), QPointF(0, dy), blur, spread};
    };
    if (brightness == Brightness::light) {
        decoration.shadows = {shadow(0x0D000000, 1, 2, 0), shadow(0x12000000, 4, 14, -2),
                              shadow(0x08000000, 10, 28, -6)};
    } else {
        decoration.shadows = {shadow(0x66000000, 3, 14, -2), shadow(0x33000000, 8, 24, -4)};
    }
    return decoration;
}

} // namespace velmora::design
