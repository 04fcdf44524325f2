/*
 * Assembles a list row inside a DecoratedBox: icon tile, two stacked labels, then the optional
 * trailing view and chevron. Both labels are bound to the page's TranslatedTexts, and their
 * pointers are kept so that callers can reach them. Colours are resolved once, at construction.
 */
#include "features/workspace/kit/workspace_list_row.h"

#include "design_system/components/icon_view.h"
#include "design_system/components/styled_label.h"
#include "design_system/theme/app_theme.h"
#include "design_system/tokens/design_tokens.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace velmora::workspace {

WorkspaceListRow::WorkspaceListRow(TranslatedTexts &texts, Args args, QWidget *parent)
    : DecoratedBox(parent)
{
    const design::AppTheme &theme = design::currentTheme();
    design::BoxDecoration decoration;
    // Without a border the row is see-through, so whatever lies behind it shows.
    decoration.fill = args.bordered ? theme.colors.surface : QColor(Qt::transparent);
    decoration.radius = 12;
    if (args.bordered) {
        decoration.borderColor = theme.isDark() ? QColor::fromRgba(design::tokens::kSlate700)
                                                : QColor::fromRgba(design::tokens::kHairline);
        decoration.borderWidth = 1;
    }
    setDecoration(decoration);
    setPadding(QMargins(12, 12, 12, 12));

    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    // An invalid colour in the arguments selects the default for the glyph here and for its tile
    // below.
    auto *glyph = new design::IconView(args.icon,
                                       args.iconColor.isValid() ? args.iconColor
                                                                : QColor::fromRgba(design::tokens::kBrandBlue),
                                       22, this);
    glyph->setBackground(args.iconBackground.isValid() ? args.iconBackground
                                                       : QColor::fromRgba(design::tokens::kPaleBlue),
                         40, 10);
    row->addWidget(glyph, 0, Qt::AlignVCenter);

    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    m_title = texts.label(args.title, theme.text.titleSmall.withWeight(600).withColor(theme.colors.onSurface), this);
    // The line limits bound the row's height however long a translation is.
    m_title->setMaxLines(1);
    m_subtitle = texts.label(args.subtitle, theme.text.bodySmall.withColor(design::onSurfaceVariant()), this);
    m_subtitle->setMaxLines(2);
    column->addWidget(m_title);
    column->addWidget(m_subtitle);
    // Only the text column stretches, so the icon, trailing view and chevron keep to their own
    // widths at the sides.
    row->addLayout(column, 1);

    if (args.trailing) {
        args.trailing->setParent(this);
        row->addWidget(args.trailing, 0, Qt::AlignVCenter);
    }
    // The chevron depends on its flag alone: a row without a tap callback still shows one unless
    // `chevron` is false.
    if (args.chevron)
        row->addWidget(new design::IconView(design::Icon::chevronRight, design::onSurfaceVariant(), 20, this), 0,
                       Qt::AlignVCenter);
    contentLayout()->addLayout(row);
    // `args` was taken by value, so the callback can be moved out without touching the caller's
    // copy.
    if (args.onTap)
        setTapCallback(std::move(args.onTap));
}

} // namespace velmora::workspace
