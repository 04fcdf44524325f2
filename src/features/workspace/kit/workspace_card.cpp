/*
 * Builds the workspace cards on top of DecoratedBox. WorkspaceCard turns a CardLook into a
 * decoration, padding and margins, and WorkspaceSectionCard stacks a SectionTitleRow over its
 * content inside such a card. Theme colours are read once, in the constructors, while the titles
 * go through TranslatedTexts and can change later.
 */
#include "features/workspace/kit/workspace_card.h"

#include "design_system/components/styled_label.h"
#include "design_system/theme/app_theme.h"
#include "design_system/tokens/design_tokens.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace velmora::workspace {

WorkspaceCard::WorkspaceCard(const CardLook &look, std::function<void()> onTap, QWidget *parent)
    : DecoratedBox(parent)
{
    const design::AppTheme &theme = design::currentTheme();
    design::BoxDecoration decoration;
    decoration.fill = look.fill.isValid() ? look.fill : theme.colors.surface;
    // An invalid border colour means the default, which differs between the dark and the light
    // theme. A transparent QColor is valid, so it is kept as given.
    decoration.borderColor = look.border.isValid() ? look.border
                                                   : (theme.isDark() ? QColor::fromRgba(design::tokens::kSlate700)
                                                                     : QColor::fromRgba(design::tokens::kHairline));
    decoration.borderWidth = look.borderWidth;
    decoration.radius = look.radius;
    setDecoration(decoration);
    setPadding(look.padding);
    setOuterMargins(look.outer);
    if (onTap)
        setTapCallback(std::move(onTap));
}

SectionTitleRow::SectionTitleRow(TranslatedTexts &texts, const TextPair &title, const TextPair &subtitle,
                                 QWidget *trailing, QWidget *parent)
    : QWidget(parent)
{
    const design::AppTheme &theme = design::currentTheme();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(texts.label(title, theme.text.titleMedium.withWeight(700).withColor(theme.colors.onSurface), this));
    // One filled language is enough to create the label, since the other may be active now and the
    // language can change later.
    if (!subtitle.zh.isEmpty() || !subtitle.en.isEmpty())
        column->addWidget(texts.label(subtitle, theme.text.bodySmall.withColor(design::onSurfaceVariant()), this));
    // The stretch gives spare width to the titles, which pushes the trailing view to the right
    // edge.
    row->addLayout(column, 1);
    if (trailing) {
        trailing->setParent(this);
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    }
}

// Hands an empty callback to the base, so the card as a whole takes no taps; an action belongs in
// the trailing view or the content.
WorkspaceSectionCard::WorkspaceSectionCard(TranslatedTexts &texts, const TextPair &title, QWidget *content,
                                           QWidget *trailing, const CardLook &look, QWidget *parent)
    : WorkspaceCard(look, {}, parent)
{
    contentLayout()->addWidget(new SectionTitleRow(texts, title, {}, trailing, this));
    contentLayout()->addSpacing(10);
    contentLayout()->addWidget(content);
}

} // namespace velmora::workspace
