/*
 * Builds the two partner pages, both from the same frame title and the same card builder. The
 * constructors do all the work: set up the frame first, then fill its column from top to bottom.
 * The texts are bound to the page, so the inherited retranslate() is enough to switch them.
 */
#include "features/workspace/matching/matching_pages.h"

#include "design_system/components/section_headers.h"
#include "design_system/components/styled_label.h"
#include "design_system/theme/app_theme.h"
#include "design_system/tokens/design_tokens.h"
#include "features/workspace/matching/matching_partners.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::workspace {

ResourceMatchingPage::ResourceMatchingPage(state::ProviderContainer &container, QWidget *parent)
    : WorkspacePage(container, parent)
{
    setObjectName(u"ResourceMatchingPage"_s);
    const design::AppTheme &theme = design::currentTheme();
    const PageFrame frame = setUpFrame({.title = partnerMatchingTitle()});
    const TextPair heading(u"推荐合作方"_s, u"Recommended partners"_s);
    auto *header = new design::SectionHeader(heading.text());
    // SectionHeader receives a plain string, so its inner label is bound separately to follow the
    // language.
    texts().bind(header->label(), heading);
    frame.column->addWidget(header);
    frame.column->addWidget(texts().label({u"基于维证评分、与您的协商画像匹配的企业。"_s,
                                           u"Veritrace-ranked enterprises that fit your negotiation profile."_s},
                                          theme.text.bodySmall.withColor(QColor::fromRgba(design::tokens::kCaption))));
    frame.column->addSpacing(24);
    m_cards = addPartnerCards(frame.column, recommendedPartners(), texts());
    // The stretch takes the spare height at the end, which keeps the cards together at the top.
    frame.column->addStretch(1);
}

// Differs from the page above in its partner list and in having no heading or intro line.
MatchingPage::MatchingPage(state::ProviderContainer &container, QWidget *parent)
    : WorkspacePage(container, parent)
{
    setObjectName(u"MatchingPage"_s);
    const PageFrame frame = setUpFrame({.title = partnerMatchingTitle()});
    m_cards = addPartnerCards(frame.column, verifiedPartners(), texts());
    frame.column->addStretch(1);
}

} // namespace velmora::workspace
