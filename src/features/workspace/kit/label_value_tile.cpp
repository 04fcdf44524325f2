/*
 * Fills a card with a label bound to the language above a plain value that the owner updates
 * through setValue().
 */
#include "features/workspace/kit/label_value_tile.h"

#include "design_system/components/styled_label.h"
#include "design_system/theme/app_theme.h"

#include <QVBoxLayout>

namespace velmora::workspace {

// Reads the theme at the time of the call. As a default argument it runs anew for each tile built
// without a look, so a later tile gets the theme of its own moment.
CardLook LabelValueTile::defaultLook()
{
    CardLook look;
    look.radius = 10;
    look.padding = QMargins(10, 8, 10, 8);
    look.fill = design::currentTheme().isDark() ? design::currentTheme().colors.surfaceContainerHigh : QColor(0xFFF3F4F6);
    look.border = Qt::transparent;
    look.borderWidth = 0;
    return look;
}

LabelValueTile::LabelValueTile(TranslatedTexts &texts, const TextPair &label, const QString &value,
                               const CardLook &look, QWidget *parent)
    : WorkspaceCard(look, {}, parent)
{
    const design::AppTheme &theme = design::currentTheme();
    m_label = texts.label(label, theme.text.labelSmall.withColor(design::onSurfaceVariant()), this);
    m_value = new design::StyledLabel(value, theme.text.titleSmall.withWeight(700).withColor(theme.colors.onSurface), this);
    contentLayout()->addWidget(m_label);
    contentLayout()->addSpacing(4);
    contentLayout()->addWidget(m_value);
}

// The value is not bound to the language, so a translated value must be set again after a switch.
void LabelValueTile::setValue(const QString &value) { m_value->setText(value); }

} // namespace velmora::workspace
