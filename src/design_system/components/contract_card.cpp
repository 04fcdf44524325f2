/*
 * The constructor does all the work, reading the current theme once: first the look of the box,
 * then a row with the texts and the status tag, then the optional button. Everything goes into the
 * content column inherited from the box, which also paints the card. The widgets are created
 * without a parent because the layouts hand them to the card.
 */
#include "design_system/components/contract_card.h"

#include "design_system/components/app_buttons.h"
#include "design_system/components/styled_label.h"
#include "design_system/theme/app_shadows.h"
#include "design_system/theme/app_theme.h"
#include "design_system/tokens/design_tokens.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace velmora::design {

ContractCard::ContractCard(const Args &args, QWidget *parent)
    : DecoratedBox(parent)
{
    const AppTheme &theme = currentTheme();
    const ColorScheme &colors = theme.colors;
    const QColor border = QColor::fromRgba(theme.isDark() ? tokens::kSlate700 : tokens::kHairline);
    setDecoration(AppShadows::elevatedCard(colors.surface, border, 14, theme.brightness));
    setOuterMargins(kContractCardShadowRoom);
    setPadding(QMargins(16, 16, 16, 16));

    auto *title = new StyledLabel(args.title, theme.text.titleMedium.withWeight(600));
    title->setObjectName(QStringLiteral("title"));
    // When the variant colour is unset (invalid), the subtitle falls back to the plain text colour
    // of the surface.
    const QColor muted = colors.onSurfaceVariant.isValid() ? colors.onSurfaceVariant : colors.onSurface;
    auto *subtitle = new StyledLabel(args.subtitle, theme.text.bodySmall.withColor(muted));
    subtitle->setObjectName(QStringLiteral("subtitle"));
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(8);
    texts->addWidget(title);
    texts->addWidget(subtitle);

    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(8);
    top->addLayout(texts, 1);
    top->addWidget(new StatusTag(args.statusLabel, args.statusVariant), 0, Qt::AlignTop);
    contentLayout()->addLayout(top);

    // An empty string still counts as a label here. If either part is absent, the gap is left out
    // too and the button pointer stays null.
    if (args.actionLabel && args.onAction) {
        contentLayout()->addSpacing(16);
        m_action = new PrimaryButton(args.onAction, *args.actionLabel);
        m_action->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        contentLayout()->addWidget(m_action);
    }
}

} // namespace velmora::design
