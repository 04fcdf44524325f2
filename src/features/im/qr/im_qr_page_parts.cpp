/*
 * Both helpers read the current theme when called, so they are meant for use while a page is being
 * built. The card's fill is white whatever the theme's brightness.
 */
#include "features/im/qr/im_qr_page_parts.h"

#include "design_system/theme/app_shadows.h"
#include "design_system/theme/app_theme.h"

namespace velmora::im {

// Without a parent the card belongs to the caller until a layout adopts it.
design::DecoratedBox *imQrCard(QWidget *parent)
{
    const design::AppTheme &theme = design::currentTheme();
    auto *card = new design::DecoratedBox(parent);
    card->setDecoration(
        design::AppShadows::elevatedCard(Qt::white, theme.colors.outlineVariant, 16, theme.brightness));
    card->setOuterMargins(design::kRaisedSurfaceRoom);
    card->setPadding(QMargins(16, 16, 16, 16));
    return card;
}

design::TextStyle imQrGreyText()
{
    return design::currentTheme().text.bodyMedium.withColor(design::onSurfaceVariant());
}

} // namespace velmora::im
