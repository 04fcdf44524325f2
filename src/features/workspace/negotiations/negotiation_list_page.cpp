/*
 * Lays out a fixed page once, in the constructor: a meeting button in the bar, then a heading, a
 * search field and one item for each entry of sampleNegotiations(). Each item is put together from
 * leadingTile(), trailingBlock() and a callback that pushes the room's location. Wording that
 * depends on the language goes through texts(), while the sample titles and subtitles are plain
 * strings that read the same in either language.
 */
#include "features/workspace/negotiations/negotiation_list_page.h"

#include "design_system/components/content_cards.h"
#include "design_system/components/icon_view.h"
#include "design_system/components/status_tag.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/text_inputs.h"
#include "design_system/components/theme_button.h"
#include "design_system/theme/app_theme.h"
#include "design_system/tokens/design_tokens.h"
#include "features/workspace/kit/demo_search_field.h"
#include "features/workspace/kit/page_heading.h"
#include "features/workspace/negotiations/negotiation_locations.h"
#include "screen_kit/push_location.h"

#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::workspace {
namespace {

// The QColor constructor for a QRgb ignores the alpha byte and gives an opaque colour; a
// translucent one would need QColor::fromRgba, as used for the design tokens.
const QColor kSlateGrey = QColor(0xFF64748B);
const QColor kPaleGrey = QColor(0xFFF1F5F9);

struct SampleNegotiation
{
    QString id;
    design::Icon icon;
    QColor iconColor;
    QColor tileColor;
    QString title;
    QString subtitle;
};

// The id ends up in both the object name and the route: "demo-1" gives the item
// "negotiationRow:demo-1", which opens "/negotiations/demo-1/room". Ids must therefore differ from
// each other.
QList<SampleNegotiation> sampleNegotiations()
{
    return {{u"demo-1"_s, design::Icon::business, QColor::fromRgba(design::tokens::kBrandBlue),
             QColor::fromRgba(design::tokens::kPaleBlue), u"Global Logistics Solutions Ltd."_s,
             u"\"We've reviewed the smart contract terms...\""_s},
            {u"demo-2"_s, design::Icon::architecture, kSlateGrey, kPaleGrey, u"Design Systems Collective"_s,
             u"Waiting for partner's digital signature on Annex B..."_s}};
}

QWidget *leadingTile(const SampleNegotiation &row)
{
    auto *tile = new design::IconView(row.icon, row.iconColor, 24);
    tile->setBackground(row.tileColor, 48, 12);
    return tile;
}

// Row 1's trailing block: the time over the "ACTIVE" tag; row 2's: "昨天"/"Yesterday".
QWidget *trailingBlock(TranslatedTexts &texts, int index)
{
    const design::AppTheme &theme = design::currentTheme();
    const design::TextStyle small = theme.text.labelSmall.withColor(QColor::fromRgba(design::tokens::kCaption));
    auto *block = new QWidget;
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // The time stays on one line in either language (the label's natural width is rounded down, so a
    // pixel more keeps its last letter on the line).
    design::StyledLabel *time = index == 0 ? new design::StyledLabel(u"14:32"_s, small, block)
                                           : texts.label({u"昨天"_s, u"Yesterday"_s}, small, block);
    time->setMaxLines(1);
    // The width is measured inside a binding because the two languages give texts of different
    // widths. A natural width of 52 sets a minimum of 53.
    texts.bind([time = QPointer(time)] {
        if (time)
            time->setMinimumWidth(time->sizeHint().width() + 1);
    });
    column->addWidget(time, 0, Qt::AlignRight);
    if (index == 0)
        column->addWidget(new design::StatusTag(u"ACTIVE"_s, design::StatusTagVariant::info, block), 0, Qt::AlignRight);
    // Fixed horizontally, the block keeps the width of its size hint, so the item's layout neither
    // squeezes the time nor widens the block at the title's expense.
    block->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    return block;
}

} // namespace

NegotiationListPage::NegotiationListPage(state::ProviderContainer &container, QWidget *parent)
    : WorkspacePage(container, parent)
{
    setObjectName(u"NegotiationListPage"_s);
    const TextPair title{u"进行中的协商"_s, u"Active Negotiations"_s};

    // Created without text; the binding below supplies it.
    auto *meeting = new design::ThemeButton(design::ButtonVariant::text, QString());
    meeting->setObjectName(u"negotiationsVideoMeeting"_s);
    meeting->setLeadingIcon(design::Icon::videocam);
    texts().bind(meeting, {u"视频会议"_s, u"Video meeting"_s});
    connect(meeting, &QAbstractButton::clicked, this, [this] { kit::pushLocation(this, u"/meeting"_s); });

    const PageFrame frame = setUpFrame({.title = title, .actions = {meeting}});
    QVBoxLayout *column = frame.column;
    addPageHeading(column, texts(), title, QColor::fromRgba(design::tokens::kInk),
                   {u"管理您的企业商务协商与维证核验记录。"_s,
                    u"Manage your institutional business talks and Veritrace verified records."_s});

    m_search = makeDemoSearchField(texts(), {u"搜索合作方或关键词…"_s, u"Search partner or keyword…"_s}, nullptr);
    m_search->setObjectName(u"negotiationsSearch"_s);
    column->addWidget(m_search);
    column->addSpacing(16);

    const QList<SampleNegotiation> rows = sampleNegotiations();
    for (int i = 0; i < rows.size(); ++i) {
        // Worked out here and captured by value, since `rows` is local to the constructor and gone
        // by the time of a tap.
        const QString location = negotiationRoomLocation(rows[i].id);
        // The trailing block depends on the position and not on the entry, so reordering the
        // samples would move the "ACTIVE" tag to another negotiation.
        auto *item = new design::AppListItem(rows[i].title, rows[i].subtitle, leadingTile(rows[i]),
                                             trailingBlock(texts(), i),
                                             [this, location] { kit::pushLocation(this, location); });
        item->setObjectName(u"negotiationRow:"_s + rows[i].id);
        column->addWidget(item);
        column->addSpacing(12);
    }
    column->addStretch(1);
}

} // namespace velmora::workspace
