/*
 * Appends two labels to a page's column through the page's TranslatedTexts, so apply() can re-pick
 * their wording later, while their styles keep the theme values read during this call.
 */
#include "features/workspace/kit/page_heading.h"

#include "design_system/components/styled_label.h"
#include "design_system/theme/app_theme.h"
#include "design_system/tokens/design_tokens.h"

#include <QVBoxLayout>

namespace velmora::workspace {

void addPageHeading(QVBoxLayout *column, TranslatedTexts &texts, const TextPair &title, const QColor &titleColor,
                    const TextPair &line)
{
    const design::AppTheme &theme = design::currentTheme();
    column->addWidget(texts.label(title, theme.text.headlineSmall.withWeight(700).withColor(titleColor)));
    column->addSpacing(8);
    column->addWidget(texts.label(line, theme.text.bodyMedium.withColor(QColor::fromRgba(design::tokens::kCaption))));
    column->addSpacing(24);
}

} // namespace velmora::workspace
