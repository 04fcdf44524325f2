/*
 * Builds the help centre in one pass of the constructor: heading, search field, category chips,
 * integrity badge and article tiles are appended to the frame's column in display order. The
 * file-local helpers return the badge and the tiles without a parent, and the column's layout
 * gives them one. Category and article names come from two static functions that make a new list
 * on each call. A chip tap runs through _selectCategory, which updates the stored index, the chip
 * row and the notice together.
 */
#include "features/workspace/help/help_center_page.h"

#include "design_system/components/demo_ui_feedback.h"
#include "design_system/components/icon_view.h"
#include "design_system/components/page_scaffold.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/text_inputs.h"
#include "design_system/theme/app_theme.h"
#include "design_system/tokens/design_tokens.h"
#include "design_system/utils/painting.h"
#include "features/workspace/kit/chip_row.h"
#include "features/workspace/kit/demo_search_field.h"
#include "features/workspace/kit/page_heading.h"
#include "features/workspace/kit/workspace_card.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::workspace {
namespace {

// Resolves each pair at the moment of the call, keeping the order. The result is plain text that
// does not follow a later language change, so the caller has to ask again and pass the new list
// on.
QStringList textsOf(const QList<TextPair> &pairs)
{
    QStringList out;
    for (const TextPair &pair : pairs)
        out.append(pair.text());
    return out;
}

// The badge of the transparency protocol: a shield tile, the title over the line, a verified mark.
QWidget *makeIntegrityBadge(TranslatedTexts &texts)
{
    const design::AppTheme &theme = design::currentTheme();
    auto *badge = new WorkspaceCard(CardLook{.radius = 12,
                                             .padding = QMargins(16, 16, 16, 16),
                                             .border = design::withAlpha(theme.colors.outline, 0.35)});
    badge->setObjectName(u"helpIntegrityBadge"_s);
    auto *line = new QHBoxLayout;
    line->setSpacing(16);
    auto *tile = new design::IconView(design::Icon::shield, QColor::fromRgba(design::tokens::kBrandBlue), 24, badge);
    tile->setBackground(QColor::fromRgba(design::tokens::kPaleBlue), 48, 6);
    line->addWidget(tile, 0, Qt::AlignVCenter);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(texts.label({u"维证可信"_s, u"Veritrace Integrity"_s}, theme.text.titleSmall.withWeight(600), badge));
    column->addWidget(texts.label({u"经 Velmora 透明协议校验"_s, u"Validated by Velmora Transparency Protocol"_s},
                                  theme.text.bodySmall.withColor(QColor::fromRgba(design::tokens::kCaption)), badge));
    // The stretch of 1 gives the texts all the width left over, which pushes the verified mark to
    // the right edge.
    line->addLayout(column, 1);
    line->addWidget(new design::IconView(design::Icon::verified, QColor::fromRgba(design::tokens::kSignInGrey), 24, badge),
                    0, Qt::AlignVCenter);
    badge->contentLayout()->addLayout(line);
    return badge;
}

// A popular article: the title (at most two lines) and a chevron in a card; a tap shows its notice.
QWidget *makeArticleTile(TranslatedTexts &texts, const TextPair &title, QWidget *page)
{
    const design::AppTheme &theme = design::currentTheme();
    // The handler keeps its own copy of the title, since the caller's list lives only as long as
    // its loop. The page is kept as a bare pointer for showing the notice, so it must outlive the
    // tile; as the tile's ancestor it does.
    auto *card = new WorkspaceCard(CardLook{.radius = 12, .padding = QMargins(16, 14, 12, 14), .outer = QMargins(0, 0, 0, 12)},
                                   [page, title] { design::DemoUiFeedback::recorded(page, title.text()); });
    auto *line = new QHBoxLayout;
    line->setSpacing(12);
    design::StyledLabel *label = texts.label(title, theme.text.titleSmall, card);
    label->setMaxLines(2);
    line->addWidget(label, 1, Qt::AlignVCenter);
    line->addWidget(new design::IconView(design::Icon::chevronRight, design::onSurfaceVariant(), 24, card), 0,
                    Qt::AlignVCenter);
    card->contentLayout()->addLayout(line);
    return card;
}

} // namespace

// The position in this list is the category's index: the chips, selectedCategory() and
// _selectCategory all count by it, so reordering the entries changes what a given index means.
QList<TextPair> HelpCenterPage::categories()
{
    return {{u"快速开始"_s, u"Quick Start"_s},
            {u"协商"_s, u"Negotiation"_s},
            {u"合同"_s, u"Contracts"_s},
            {u"信任与存证"_s, u"Trust & Evidence"_s}};
}

QList<TextPair> HelpCenterPage::popularArticles()
{
    return {{u"机构协商入门"_s, u"Getting started with institutional negotiation"_s},
            {u"导出维证存证包"_s, u"Exporting Veritrace evidence bundles"_s},
            {u"配置企业 SSO（占位）"_s, u"Configuring enterprise SSO (placeholder)"_s}};
}

HelpCenterPage::HelpCenterPage(state::ProviderContainer &container, QWidget *parent)
    : WorkspacePage(container, parent)
{
    setObjectName(u"HelpCenterPage"_s);
    const design::AppTheme &theme = design::currentTheme();
    const PageFrame frame = setUpFrame({.title = TextPair(u"Velmora"_s)});
    QVBoxLayout *column = frame.column;

    addPageHeading(column, texts(), {u"帮助中心"_s, u"Help Center"_s}, QColor::fromRgba(design::tokens::kInk),
                   {u"今天我们可以如何协助您的业务？"_s, u"How can we assist your business operations today?"_s});

    m_search = makeDemoSearchField(texts(), {u"搜索指南、协议或常见问题…"_s, u"Search guides, protocols, or FAQs…"_s}, nullptr);
    m_search->setObjectName(u"helpSearch"_s);
    column->addWidget(m_search);
    column->addSpacing(24);

    // The row receives m_category as its initial selection, so the member must already hold the
    // starting index. Later choices come back through _selectCategory.
    m_chips = new ChipRow(textsOf(categories()), m_category, [this](int index) { _selectCategory(index); },
                          {.oneScrollingLine = true, .spacing = 12, .selection = ChipSelectionLook::filled});
    m_chips->setObjectName(u"helpCategories"_s);
    // The guarded pointer turns null when the chip row is destroyed, so a run of this function
    // after that does nothing instead of using a dead widget.
    texts().bind([chips = QPointer<ChipRow>(m_chips)] {
        if (chips)
            chips->setLabels(textsOf(categories()));
    });
    column->addWidget(m_chips);
    column->addSpacing(24);

    column->addWidget(makeIntegrityBadge(texts()));
    column->addSpacing(16);
    column->addWidget(texts().label({u"热门文章"_s, u"Popular articles"_s}, theme.text.titleMedium.withWeight(600)));
    column->addSpacing(12);
    for (const TextPair &article : popularArticles()) {
        QWidget *tile = makeArticleTile(texts(), article, this);
        column->addWidget(tile);
        // Kept in display order for articleTiles(). The list does not own the tiles; their parent
        // widget deletes them.
        m_articles.append(tile);
    }
    column->addStretch(1);
}

// Handles a tap on a chip. For index 2 it stores 2, marks the third chip and shows the notice for
// "Contracts".
void HelpCenterPage::_selectCategory(int index)
{
    m_category = index;
    m_chips->setSelected(index);
    // value() gives an empty default pair for an index outside the list, where at() would assert.
    design::DemoUiFeedback::recorded(this, categories().value(index).text());
}

} // namespace velmora::workspace
