/*
 * Lays out a fixed session summary in which only the heading varies, by negotiation id. The
 * constructor does nearly all the work: it builds the header bar, passes it to setUpFrame and
 * fills the column that call returns. Texts are kept as Chinese and English pairs and registered
 * with texts(), so the widgets are not tied to the language they were built in. The close icon and
 * the button at the bottom both end in goHome().
 */
#include "features/workspace/negotiations/negotiation_summary_page.h"

#include "core/navigation/app_router.h"
#include "core/navigation/navigator_view.h"
#include "design_system/components/app_buttons.h"
#include "design_system/components/content_cards.h"
#include "design_system/components/icon_button.h"
#include "design_system/components/status_tag.h"
#include "design_system/components/styled_label.h"
#include "design_system/theme/app_theme.h"
#include "design_system/tokens/design_tokens.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::workspace {

NegotiationSummaryPage::NegotiationSummaryPage(state::ProviderContainer &container, QString negotiationId,
                                               QWidget *parent)
    : WorkspacePage(container, parent)
    , m_negotiationId(std::move(negotiationId))
{
    setObjectName(u"NegotiationSummaryPage"_s);
    const design::AppTheme &theme = design::currentTheme();
    const QColor ink = QColor::fromRgba(design::tokens::kInk);

    auto *header = new QWidget;
    header->setFixedHeight(56);
    auto *bar = new QHBoxLayout(header);
    bar->setContentsMargins(4, 0, 16, 0);
    bar->setSpacing(4);
    auto *close = new design::IconButton(design::Icon::close, ink, header);
    close->setObjectName(u"negotiationSummaryClose"_s);
    connect(close, &QAbstractButton::clicked, this, &NegotiationSummaryPage::goHome);
    bar->addWidget(close);
    design::StyledLabel *title = texts().label({u"会话纪要"_s, u"Session summary"_s},
                                               theme.text.titleLarge.withWeight(600).withColor(ink), header);
    title->setMaxLines(1);
    bar->addWidget(title, 1, Qt::AlignVCenter);

    QVBoxLayout *column = setUpFrame({.header = header, .margins = {16, 16, 16, 24}, .spacing = 16}).column;

    auto *headingRow = new QHBoxLayout;
    headingRow->setSpacing(12);
    // Reads the member, not the constructor parameter, because the parameter was moved from in the
    // initializer list. The id is joined into both languages once, so an id of 42 gives "协商 42"
    // and "Negotiation 42".
    design::StyledLabel *heading = texts().label({u"协商 "_s + m_negotiationId, u"Negotiation "_s + m_negotiationId},
                                                 theme.text.titleMedium.withWeight(700).withColor(ink));
    heading->setObjectName(u"negotiationSummaryHeading"_s);
    headingRow->addWidget(heading, 1, Qt::AlignVCenter);
    const TextPair verifiedText{u"已核验"_s, u"VERIFIED"_s};
    auto *verified = new design::StatusTag(verifiedText.text(), design::StatusTagVariant::success);
    // The tag is given a plain string, so a callback has to read the pair again and set the label.
    // It keeps its own copy of the pair, which outlives this constructor, and the QPointer turns
    // null if the tag is destroyed first.
    texts().bind([verified = QPointer(verified), verifiedText] {
        if (verified)
            verified->setLabel(verifiedText.text());
    });
    headingRow->addWidget(verified, 0, Qt::AlignVCenter);
    column->addLayout(headingRow);

    const struct
    {
        TextPair title;
        TextPair body;
    } cards[] = {
        {{u"关键结论"_s, u"Key outcomes"_s},
         {u"已就价格区间达成一致；SLA 附录尚待法务确认。"_s, u"Pricing band agreed; SLA appendix pending legal."_s}},
        {{u"下一步"_s, u"Next steps"_s},
         {u"乙方需在周五前上传双方签署后的 PDF。"_s, u"Party B to upload countersigned PDF by Friday."_s}},
    };
    // Each card starts with the text of the current language; binding its two labels to the pairs
    // is what lets them change later.
    for (const auto &card : cards) {
        auto *info = new design::InfoCard(card.title.text(), card.body.text());
        texts().bind(info->titleLabel(), card.title);
        texts().bind(info->bodyLabel(), card.body);
        column->addWidget(info);
    }

    auto *home = new design::PrimaryButton([this] { goHome(); }, TextPair(u"返回首页"_s, u"Return to home"_s).text());
    home->setObjectName(u"negotiationSummaryHome"_s);
    texts().bind(home, {u"返回首页"_s, u"Return to home"_s});
    column->addWidget(home);
    // Takes up the spare height, so the cards and the button stay together at the top of a tall
    // window.
    column->addStretch(1);
}

void NegotiationSummaryPage::goHome()
{
    // The router is looked up at the moment of the click, from the page's place in the widget
    // tree; when none is found the click does nothing.
    if (navigation::AppRouter *router = navigation::NavigatorView::routerOf(this))
        router->go(u"/"_s);
}

} // namespace velmora::workspace
